#pragma once

#include "core/logger/logger.h"

#include <QString>

#include <functional>
#include <optional>

// The application's lifecycle, in the toolkit's five states.
enum class AppLifecycleState { detached, resumed, inactive, hidden, paused };

// "resumed" and so on.
QString name(AppLifecycleState state);

// How the main window is there: none (gone or not made yet), hidden (or minimized), shown.
enum class WindowPresence { none, hidden, shown };

// The lifecycle state from Qt's application state and the main window: no window is detached, a suspended
// application paused, a hidden or minimized window (or a hidden application) hidden, a shown window of an application
// without focus inactive, and a shown window of the active application resumed.
AppLifecycleState lifecycleStateOf(Qt::ApplicationState state, WindowPresence window);

// Whether the ambient animations may run: the window is focused, the application has been seen, the battery is not
// low and the state is not inactive.
bool ambientMotionAllowed(bool windowFocused, bool appSeen, bool lowBattery, AppLifecycleState state);

// The root's lifecycle listener: logs every new state ("app state: resumed") and calls onResume on a resumed state
// that follows hidden or paused. It starts as if coming back, so the first resumed state also calls it.
class LifecycleListener {
public:
    explicit LifecycleListener(std::function<void()> onResume, Logger logger = appLogger(QStringLiteral("App")));

    // Handles a state; the same state twice in a row is one state.
    void handle(AppLifecycleState state);
    std::optional<AppLifecycleState> current() const { return current_; }

private:
    std::function<void()> onResume_;
    Logger logger_;
    std::optional<AppLifecycleState> current_;
    bool resume_ = true;
};
