/*
 * Builds the frame of an option page once and its contents again after each language change. The
 * constructor lays out the app bar and an empty scrolling column; buildPage() then runs the
 * derived page's build() and listens for translations. A new set of translations queues rebuild(),
 * which drops the old subscriptions, actions and column before it calls build() on a fresh one.
 * builtWith_ remembers the translations last used, and rebuildPending_ keeps a second rebuild from
 * being queued.
 */
#include "features/settings/widget/option_page.h"

#include "async/detached.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/localization/translations_provider.h"
#include "core/theme/widget/material_controls.h"
#include "features/settings/widget/leading_label.h"
#include "gen/translations.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

OptionPage::OptionPage(platform::ProviderContainer& container, const QString& name, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 8, 8, 8);
    bar->setSpacing(4);
    back_ = material::iconButton(Glyph::arrowBack, QString(), this);
    back_->setObjectName(u"back"_s);
    showBackButton();
    connect(back_, &QToolButton::clicked, this, [this] { leavePage(container_); });
    bar->addWidget(back_);
    title_ = new LeadingLabel(QString(), this);
    title_->setObjectName(u"title"_s);
    QFont heading = font();
    heading.setPixelSize(22);
    title_->setFont(heading);
    bar->addSpacing(8);
    bar->addWidget(title_, 1);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(4);
    bar->addLayout(actions_);
    bar->addSpacing(8);
    layout->addLayout(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"scroll"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeContent();
    layout->addWidget(scroll_, 1);
}

// The column's layout is in place before setWidget(), as QScrollArea expects. The scroll area then
// owns the content until rebuild() takes it back.
void OptionPage::makeContent() {
    content_ = new QWidget;
    content_->setObjectName(u"content"_s);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 16);
    column_->setSpacing(0);
    column_->setAlignment(Qt::AlignTop);
    scroll_->setWidget(content_);
}

// The base constructor cannot do this itself, since build() would not yet reach the derived class
// there. builtWith_ is set first so that the listener can tell translations already on the page
// from new ones.
void OptionPage::buildPage() {
    builtWith_ = texts();
    build();
    endColumn();
    language_ = container_.listen(
        translationsProvider, [this](const platform::AsyncValue<std::shared_ptr<const Translations>>& state) {
            // While new translations load, the page keeps its present texts. The comparison is by
            // pointer, so another object counts as a change even when its texts are the same.
            const auto* loaded = state.isLoading() ? nullptr : state.valueOrNull();
            if (!loaded || !*loaded || *loaded == builtWith_)
                return;
            // Never inside the provider's notification: after it, once for a burst of changes.
            if (std::exchange(rebuildPending_, true))
                return;
            // The first change finds the flag false and queues the timer, later ones find it true
            // and return. rebuild() reads the texts itself, so two quick changes give one rebuild
            // with the last language. With the page as context, the timer is dropped if the page
            // is deleted first.
            QTimer::singleShot(0, this, [this] { rebuild(); });
        });
}

void OptionPage::showBackButton() {
    back_->setIcon(AppIcons::icon(layoutDirection() == Qt::RightToLeft ? Glyph::arrowForward : Glyph::arrowBack));
    const QString close = texts()->common().close();
    back_->setToolTip(close);
    back_->setAccessibleName(close);
}

void OptionPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        showBackButton();
    QWidget::changeEvent(event);
}

void OptionPage::endColumn() {
    // Rows keep their own height on a page shorter than the window: the room is left below them.
    column_->addStretch(1);
}

void OptionPage::rebuild() {
    rebuildPending_ = false;
    builtWith_ = texts();
    showBackButton();
    const int scrolled = scroll_->verticalScrollBar()->value();
    // Subscriptions go first, as their callbacks may hold rows and actions that are removed below.
    subscriptions_.clear();
    // takeAt() gives up the layout item but not its widget, so both need deleting. The widget is
    // hidden at once because deleteLater() leaves it alive until the event loop runs.
    while (QLayoutItem* item = actions_->takeAt(0)) {
        if (QWidget* action = item->widget()) {
            action->hide();
            action->deleteLater();
        }
        delete item;
    }
    // Later: a row may still be on the stack that led here.
    QWidget* old = scroll_->takeWidget();
    old->hide();
    old->deleteLater();
    makeContent();
    build();
    endColumn();
    // Sizes the new column now, so the scroll bar has its range before the old position is
    // restored. setValue() clamps to that range: 300 against a range still at 0 would end at 0.
    content_->adjustSize();
    scroll_->verticalScrollBar()->setValue(scrolled);
}

void OptionPage::setTitle(const QString& title) {
    title_->setText(title);
    setWindowTitle(title);
}

QLabel* OptionPage::addGroupHeader(const QString& title) {
    auto* header = new LeadingLabel(title, content_);
    header->setObjectName(u"groupHeader"_s);
    header->setForegroundRole(QPalette::Highlight);
    QFont label = font();
    label.setPixelSize(14);
    label.setWeight(QFont::Medium);
    header->setFont(label);
    header->setContentsMargins(16, 24, 16, 4);
    column_->addWidget(header);
    return header;
}

// The indent is a margin of a wrapper widget, so 16 shortens the line by 16 at both ends while the
// column itself stays without side margins.
void OptionPage::addDivider(int indent, int thickness) {
    auto* holder = new QWidget(content_);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(indent, 0, indent, 0);
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(thickness);
    line->setForegroundRole(QPalette::Mid);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(thickness);
    layout->addWidget(line);
    column_->addWidget(holder);
}

std::shared_ptr<const Translations> OptionPage::texts() const {
    return dialog_support::textsOf(container_);
}


// The row is looked up when the timer fires, not when this is called, so it is found in the column
// shown by then. An unknown name leaves scroll position and focus alone.
void OptionPage::revealRow(const QString& name) {
    QTimer::singleShot(0, this, [this, name] {
        if (!content_)
            return;
        if (auto* row = content_->findChild<QWidget*>(name)) {
            scroll_->ensureWidgetVisible(row);
            row->setFocus(Qt::OtherFocusReason);
        }
    });
}
