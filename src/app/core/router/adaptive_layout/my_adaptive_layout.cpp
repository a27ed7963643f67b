#include "core/router/adaptive_layout/my_adaptive_layout.h"

#include "async/detached.h"
#include "core/router/app_router/routing_config_notifier.h"
#include "core/theme/app_icons.h"
#include "widgets/navigation_rail.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QStyle>

namespace {

QIcon branchIcon(const QString& branch) {
    if (branch == u"home")
        return AppIcons::icon(Glyph::home);
    if (branch == u"profiles")
        return AppIcons::icon(Glyph::viewList);
    if (branch == u"settings")
        return AppIcons::icon(Glyph::settings);
    if (branch == u"logs")
        return AppIcons::icon(Glyph::article);
    return AppIcons::icon(Glyph::info);
}

bool isBackKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Back || key->matches(QKeySequence::Back);
}

} // namespace

MyAdaptiveLayout::MyAdaptiveLayout(platform::Router& router, platform::PageFactory factory, QWidget* parent)
    : QWidget(parent)
    , router_(router)
    , view_(new platform::RouterView(router, std::move(factory), this))
    , rail_(new platform::NavigationRail(this)) {
    setObjectName(QStringLiteral("adaptiveLayout"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(rail_);
    layout->addWidget(view_, 1);
    rail_->hide();
    connect(rail_, &platform::NavigationRail::destinationSelected, this,
            [this](int index) { platform::startDetached(router_.goBranch(index)); });
    connect(&router_, &platform::Router::navigated, this, [this] { followRouter(); });
    connect(&router_, &platform::Router::configChanged, this, [this] { focus_.clear(); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { rememberFocus(now); });
}

void MyAdaptiveLayout::setFlags(std::optional<bool> isMobile, bool showProfiles) {
    isMobile_ = isMobile;
    showProfiles_ = showProfiles;
    rebuildRail();
}

void MyAdaptiveLayout::setBranchLabel(std::function<QString(const QString&)> label) {
    label_ = std::move(label);
    rebuildRail();
}

void MyAdaptiveLayout::rebuildRail() {
    if (!isMobile_) {
        rail_->setDestinations({});
        rail_->hide();
        return;
    }
    std::vector<platform::NavigationRail::Destination> destinations;
    for (const auto& branch : branchNames(*isMobile_, showProfiles_))
        destinations.push_back({branch, label_ ? label_(branch) : branch, branchIcon(branch)});
    rail_->setDestinations(destinations);
    rail_->setCompact(*isMobile_);
    followRouter();
}

void MyAdaptiveLayout::followRouter() {
    const int branch = router_.inShell() && !router_.error() ? router_.currentBranch() : -1;
    // The rail belongs to the shell: the introduction and the unknown-location page are shown without it.
    rail_->setVisible(isMobile_.has_value() && branch >= 0 && rail_->count() == router_.branchCount());
    rail_->setCurrentIndex(branch);
    if (branch != shownBranch_) {
        shownBranch_ = branch;
        if (auto focused = focus_.value(branch); focused && focused->isVisible())
            focused->setFocus(Qt::OtherFocusReason);
    }
}

void MyAdaptiveLayout::rememberFocus(QWidget* now) {
    for (int i = 0; now && i < router_.branchCount(); ++i) {
        if (auto* host = view_->branchHost(i); host && host->isAncestorOf(now)) {
            focus_.insert(i, now);
            return;
        }
    }
}

BackAction MyAdaptiveLayout::handleBack() {
    const int home = isMobile_ ? getIndexOfBranch(*isMobile_, showProfiles_, QStringLiteral("home")) : 0;
    const int current = router_.inShell() && !router_.error() ? router_.currentBranch() : -1;
    const auto action = backAction(router_.canPop() && !router_.error(), current, home);
    switch (action) {
    case BackAction::pop:
        platform::startDetached(router_.pop());
        break;
    case BackAction::leaveApplication:
        Q_EMIT leaveRequested();
        break;
    case BackAction::goHomeBranch:
        platform::startDetached(router_.goBranch(home));
        break;
    }
    return action;
}

bool MyAdaptiveLayout::event(QEvent* event) {
    // Key and mouse events nothing below accepted propagate up to here.
    if (event->type() == QEvent::KeyPress && isBackKey(static_cast<QKeyEvent*>(event))) {
        handleBack();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::BackButton) {
        handleBack();
        return true;
    }
    return QWidget::event(event);
}
