/*
 * Reduces Qt's application state and the main window's presence to one of five lifecycle states,
 * and spots the return to the foreground. LifecycleListener keeps the last state and a flag that
 * hidden or paused arms; the next resumed state uses up the flag and runs the callback once.
 */
#include "features/app/app_lifecycle.h"

QString name(AppLifecycleState state) {
    switch (state) {
    case AppLifecycleState::detached:
        return QStringLiteral("detached");
    case AppLifecycleState::resumed:
        return QStringLiteral("resumed");
    case AppLifecycleState::inactive:
        return QStringLiteral("inactive");
    case AppLifecycleState::hidden:
        return QStringLiteral("hidden");
    case AppLifecycleState::paused:
        return QStringLiteral("paused");
    }
    return QStringLiteral("detached");
}

AppLifecycleState lifecycleStateOf(Qt::ApplicationState state, WindowPresence window) {
    // The order of the tests is the precedence: without a window the result is detached whatever
    // Qt reports, and a hidden window of a suspended application gives paused, not hidden.
    if (window == WindowPresence::none)
        return AppLifecycleState::detached;
    if (state == Qt::ApplicationSuspended)
        return AppLifecycleState::paused;
    if (window == WindowPresence::hidden || state == Qt::ApplicationHidden)
        return AppLifecycleState::hidden;
    return state == Qt::ApplicationActive ? AppLifecycleState::resumed : AppLifecycleState::inactive;
}

bool ambientMotionAllowed(bool windowFocused, bool appSeen, bool lowBattery, AppLifecycleState state) {
    return windowFocused && appSeen && !lowBattery && state != AppLifecycleState::inactive;
}

LifecycleListener::LifecycleListener(std::function<void()> onResume, Logger logger)
    : onResume_(std::move(onResume))
    , logger_(std::move(logger)) {}

void LifecycleListener::handle(AppLifecycleState state) {
    if (current_ == state)
        return;
    current_ = state;
    logger_.info(QStringLiteral("app state: ") + name(state));
    if (state == AppLifecycleState::hidden || state == AppLifecycleState::paused) {
        resume_ = true;
    } else if (state == AppLifecycleState::resumed && resume_) {
        // Cleared before the callback runs, so resumed, inactive, resumed calls it only for the
        // first resumed.
        resume_ = false;
        if (onResume_)
            onResume_();
    }
}
