/*
 * Shows the state of the logs notifier as a page and sends the user's actions back to it. Buttons
 * and filters call the notifier, and each state it publishes arrives in display(), which refreshes
 * the model, the filter chips and the pause button. The flag following_ is shared by the scroll
 * bar handlers and followIfAtEnd(): scrolling sets it, and new rows, showing and resizing act on
 * it. The page also tells the notifier when it becomes visible or hidden.
 */
#include "features/log/widget/logs_page.h"

#include "async/detached.h"
#include "core/preferences/preferences.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/material_controls.h"
#include "features/log/data/log_export.h"
#include "features/log/model/log_list_model.h"
#include "features/log/widget/log_filter_bar.h"
#include "features/log/widget/log_row_delegate.h"
#include "gen/translations.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Builds all the widgets first and subscribes last. Both subscriptions fire at once, so display()
// and the buffer handler already run in here and need the model, the body, the filters and the
// bar's buttons to exist.
LogsPage::LogsPage(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(u"logsPage"_s);
    const auto t = dialog_support::textsOf(container);
    setWindowTitle(t->pages().logs().title());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildBar());

    model_ = new LogListModel(this);
    list_ = new QListView(this);
    list_->setObjectName(u"logList"_s);
    list_->setModel(model_);
    list_->setItemDelegate(new LogRowDelegate(list_));
    // Lets the view apply one row's size to all of them, which holds because LogRowDelegate takes
    // no account of the row's content.
    list_->setUniformItemSizes(true);
    // Makes the scroll bar count in pixels. followDistance is compared with scroll bar values, so
    // scrolling per item would turn its 24 pixels into 24 rows.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QListView::customContextMenuRequested, this, &LogsPage::openRowMenu);
    // Runs for scrolling by the user and by code alike. With a maximum of 1000, a value of 980
    // leaves 20 and keeps following, while 976 leaves exactly 24 and stops it. Scrolling back to
    // the end turns it on again.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const QScrollBar* bar = list_->verticalScrollBar();
        following_ = bar->maximum() - bar->value() < followDistance;
    });
    // New rows lengthen the list once the view has laid them out: a following list goes along to the end.
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (following_)
            list_->verticalScrollBar()->setValue(maximum);
    });
    auto* empty = new QLabel(t->common().empty(), this);
    empty->setObjectName(u"logsEmpty"_s);
    empty->setAlignment(Qt::AlignCenter);
    empty->setForegroundRole(QPalette::PlaceholderText);
    body_ = new QStackedWidget(this);
    // The order matters: display() selects the list as index 0 and the empty label as index 1.
    body_->addWidget(list_);
    body_->addWidget(empty);
    layout->addWidget(body_, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    auto* fullReport = material::button(t->pages().logs().fullReport(), material::Kind::tonal, Glyph::bugReport);
    fullReport->setObjectName(u"fullReport"_s);
    connect(fullReport, &QPushButton::clicked, this, [this] {
        platform::startDetached(container_.notifier(dialogNotifierProvider).showReportProblem());
    });
    filters_ = new LogFilterBar(container, {.searchField = true, .coreLevelChip = true, .trailing = fullReport}, this);
    connect(filters_, &LogFilterBar::textChanged, this, [this](const QString& text) { notifier().filterText(text); });
    // The level and category filters are tasks that have to be started, and the slot does not wait
    // for them; the text filter above is a plain call.
    connect(filters_, &LogFilterBar::levelChosen, this,
            [this](const LoggingLevel& level) { platform::startDetached(notifier().filterLevel(level)); });
    connect(filters_, &LogFilterBar::categoryChosen, this, [this](std::optional<LogCategory> category) {
        platform::startDetached(notifier().filterCategory(category));
    });
    layout->addWidget(filters_);

    subscriptions_.push_back(container.listen(
        logsOverviewNotifierProvider, [this](const LogsOverviewState& state) { display(state); },
        {.fireImmediately = true}));
    subscriptions_.push_back(container.listen(
        Preferences::logBufferSize,
        [this](const int& size) {
            // The chip's text is set only here. A click on it therefore shows a new number once
            // the preference has changed, not at the click itself.
            buffer_->setText(dialog_support::textsOf(container_)->pages().logs().buffer() + u"  "_s +
                             QString::number(size));
        },
        {.fireImmediately = true}));
}

// Creates back_, buffer_ and pause_ along with the bar, so it has to run before the constructor
// subscribes. The returned widget belongs to the page.
QWidget* LogsPage::buildBar() {
    const auto t = dialog_support::textsOf(container_);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 8, 8, 8);
    row->setSpacing(4);
    // The arrow points towards the reading start, so right-to-left layouts need the forward glyph.
    // The direction is read once, when the bar is built.
    back_ = material::iconButton(layoutDirection() == Qt::RightToLeft ? Glyph::arrowForward : Glyph::arrowBack,
                                 t->common().close(), bar);
    back_->setObjectName(u"back"_s);
    // Home, or below 600 the settings page the logs lie over.
    connect(back_, &QToolButton::clicked, this, [this] { leavePage(container_); });
    row->addWidget(back_);
    auto* title = new QLabel(t->pages().logs().title(), bar);
    title->setObjectName(u"title"_s);
    QFont heading = font();
    heading.setPixelSize(22);
    title->setFont(heading);
    row->addSpacing(8);
    row->addWidget(title, 1);

    buffer_ = new QPushButton(bar);
    buffer_->setObjectName(u"bufferChip"_s);
    material::setKind(buffer_, material::Kind::chip);
    connect(buffer_, &QPushButton::clicked, this, [this] {
        // The next size is worked out from the preference as it is at the click, so repeated
        // clicks step on from the stored value.
        const int next = nextBufferSize(container_.read(Preferences::logBufferSize));
        platform::startDetached(notifier().setCapacity(next));
    });
    row->addWidget(buffer_);
    pause_ = material::iconButton(Glyph::pause, t->common().pause(), bar);
    pause_->setObjectName(u"pause"_s);
    pause_->setIconSize(QSize(20, 20));
    connect(pause_, &QToolButton::clicked, this, [this] {
        // The notifier's current state decides, not the icon shown, so the button cannot act on an
        // outdated picture.
        if (notifier().state().paused)
            notifier().resume();
        else
            notifier().pause();
    });
    row->addWidget(pause_);
    auto* clear = material::iconButton(Glyph::deleteSweep, t->common().clear(), bar);
    clear->setObjectName(u"clear"_s);
    connect(clear, &QToolButton::clicked, this, [this] { notifier().clear(); });
    row->addWidget(clear);
    auto* share = material::iconButton(Glyph::share, t->common().share(), bar);
    share->setObjectName(u"share"_s);
    connect(share, &QToolButton::clicked, this, [this] {
        platform::startDetached(openLogsShare(container_));
    });
    row->addWidget(share);
    return bar;
}

LogsOverviewNotifier& LogsPage::notifier() {
    return container_.notifier(logsOverviewNotifierProvider);
}

// Compares the filters with the previous state before shown_ is overwritten; the other way round
// they would always look the same. The first call has no previous state and counts as changed
// filters. A change of the paused flag alone leaves sameFilters true.
void LogsPage::display(const LogsOverviewState& state) {
    const bool sameFilters = shown_ && shown_->category == state.category && shown_->minLevel == state.minLevel &&
                             shown_->text == state.text;
    model_->setRecords(state.logs, sameFilters);
    shown_ = state;
    body_->setCurrentIndex(state.logs.isEmpty() ? 1 : 0);
    filters_->setCategory(state.category);
    filters_->setMinLevel(state.minLevel);
    const auto t = dialog_support::textsOf(container_);
    pause_->setIcon(AppIcons::icon(state.paused ? Glyph::playArrow : Glyph::pause));
    pause_->setToolTip(state.paused ? t->common().resume() : t->common().pause());
    // The button shows only an icon, so its accessible name has to switch between pause and resume
    // along with the tooltip.
    pause_->setAccessibleName(pause_->toolTip());
    followIfAtEnd();
}

// Scrolls to the end on a later pass of the event loop, because the scroll bar's maximum is still
// the old one until the view has laid out the rows. The list is the timer's context, so nothing
// runs if it is destroyed first.
void LogsPage::followIfAtEnd() {
    if (!following_)
        return;
    // After the view has laid out the new rows.
    QTimer::singleShot(0, list_, [this] {
        // Checked again because the user may have scrolled away, or the page may have been hidden,
        // between the request and the timer.
        if (!following_ || !isVisible())
            return;
        QScrollBar* bar = list_->verticalScrollBar();
        if (bar->value() < bar->maximum())
            bar->setValue(bar->maximum());
    });
}

// The position is in viewport coordinates, which is what indexAt() expects and why the viewport
// maps it to the screen below. A click under the last row hits no index and opens nothing.
void LogsPage::openRowMenu(const QPoint& position) {
    const QModelIndex index = list_->indexAt(position);
    if (!index.isValid())
        return;
    // The text is taken before the menu opens. Records can arrive or drop out while it is open,
    // and the index might then refer to another row or to none.
    const QString line = index.data(LogListModel::LineRole).toString();
    auto* menu = new QMenu(this);
    menu->setObjectName(u"logRowMenu"_s);
    // popup() returns at once, so the menu has to delete itself on closing; otherwise each right
    // click would leave one more child on the page.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(AppIcons::icon(Glyph::contentCopy),
                                    dialog_support::textsOf(container_)->common().addToClipboard());
    copy->setObjectName(u"copyLine"_s);
    connect(copy, &QAction::triggered, this, [this, line] { dialog_support::copyText(container_, line, true); });
    menu->popup(list_->viewport()->mapToGlobal(position));
}

// Scrolling to the end is skipped while the page is hidden, so a following list catches up here.
void LogsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    notifier().setVisible(true);
    followIfAtEnd();
}

void LogsPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    notifier().setVisible(false);
}

// A new height changes the scroll bar's maximum, so a list that was at its end might no longer be
// there.
void LogsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    followIfAtEnd();
}
