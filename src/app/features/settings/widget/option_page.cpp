#include "features/settings/widget/option_page.h"

#include "async/detached.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/material_controls.h"
#include "gen/translations.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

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
    back_ = material::iconButton(layoutDirection() == Qt::RightToLeft ? Glyph::arrowForward : Glyph::arrowBack,
                                 texts()->common().close(), this);
    back_->setObjectName(u"back"_s);
    connect(back_, &QToolButton::clicked, this, [this] { goBack(); });
    bar->addWidget(back_);
    title_ = new QLabel(this);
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

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"scroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget;
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 16);
    column_->setSpacing(0);
    column_->setAlignment(Qt::AlignTop);
    scroll->setWidget(content_);
    layout->addWidget(scroll, 1);
}

void OptionPage::setTitle(const QString& title) {
    title_->setText(title);
    setWindowTitle(title);
}

QLabel* OptionPage::addGroupHeader(const QString& title) {
    auto* header = new QLabel(title, content_);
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

void OptionPage::goBack() {
    if (platform::Router* router = container_.read(appRouterNotifierProvider))
        platform::startDetached(router->pop());
}
