/*
 * Shows the router's pages and turns unhandled back input into navigation or a leave request.
 * Router navigation leads to followRouter, which restores the focus of a newly shown branch, while
 * the application's focus changes feed rememberFocus; both work on focus_, keyed by branch
 * position. Back input arrives through event and goes to handleBack, which relies on the flags
 * last given to setFlags.
 */
#include "core/router/adaptive_layout/my_adaptive_layout.h"

#include "async/detached.h"
#include "core/router/app_router/routing_config_notifier.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QStyle>

namespace {

bool isBackKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Back || key->matches(QKeySequence::Back);
}

} // namespace

MyAdaptiveLayout::MyAdaptiveLayout(platform::Router& router, platform::PageFactory factory, QWidget* parent)
    : QWidget(parent)
    , router_(router)
    , view_(new platform::RouterView(router, std::move(factory), this)) {
    setObjectName(QStringLiteral("adaptiveLayout"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_, 1);
    connect(&router_, &platform::Router::navigated, this, [this] { followRouter(); });
    // A new table can put another branch at the same position, so widgets remembered by position
    // no longer apply.
    connect(&router_, &platform::Router::configChanged, this, [this] { focus_.clear(); });
    // The signal covers the whole application, so rememberFocus has to filter out widgets outside
    // the branch hosts.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { rememberFocus(now); });
}

void MyAdaptiveLayout::setFlags(std::optional<bool> isMobile, bool showProfiles) {
    isMobile_ = isMobile;
    showProfiles_ = showProfiles;
    followRouter();
}

void MyAdaptiveLayout::followRouter() {
    // An error counts as leaving the shell. Going from branch 2 to an error and back gives 2, -1,
    // 2, so the return is seen as a change and focus is restored.
    const int branch = router_.inShell() && !router_.error() ? router_.currentBranch() : -1;
    if (branch != shownBranch_) {
        shownBranch_ = branch;
        // The entry is null when nothing was remembered, as for -1, or when the widget has since
        // been destroyed. A hidden widget is skipped too.
        if (auto focused = focus_.value(branch); focused && focused->isVisible())
            focused->setFocus(Qt::OtherFocusReason);
    }
}

void MyAdaptiveLayout::rememberFocus(QWidget* now) {
    // A null widget, as when focus leaves the application, skips the loop and keeps what was
    // remembered.
    for (int i = 0; now && i < router_.branchCount(); ++i) {
        if (auto* host = view_->branchHost(i); host && host->isAncestorOf(now)) {
            focus_.insert(i, now);
            return;
        }
    }
}

BackAction MyAdaptiveLayout::handleBack() {
    // While the width class is unknown, position 0 counts as home.
    const int home = isMobile_ ? getIndexOfBranch(*isMobile_, showProfiles_, QStringLiteral("home")) : 0;
    const int current = router_.inShell() && !router_.error() ? router_.currentBranch() : -1;
    const auto action = backAction(router_.canGoBack(), current, home);
    switch (action) {
    case BackAction::goBack:
        // Navigation is started without waiting for it, so the returned action tells what was
        // decided, not that it has finished.
        platform::startDetached(router_.back());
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
