#pragma once

#include "core/logger/logger.h"
#include "async/result.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QSizeF>

#include <chrono>

// The main window: restores its size, position and maximized state at start, honours silent start, stores the
// geometry as the user changes it, shows and hides it, and quits the application in order. Its build completes
// once the window has been set up (the start-up step "window controller").
class WindowNotifier : public platform::AsyncNotifier<platform::Unit>, public AppLogger {
public:
    // How long quitting waits for the connection to go off, and for the core to stop.
    static constexpr std::chrono::seconds abortLimit{2};
    static constexpr std::chrono::seconds shutdownLimit{5};

    WindowNotifier() : AppLogger(QStringLiteral("WindowNotifier")) {}

    QCoro::Task<platform::Unit> build(platform::Ref ref) override;

    // Reads the stored geometry and silent start, prepares the window, and shows it without focus unless silent
    // start keeps it hidden.
    QCoro::Task<void> initWindowState();
    // Makes the window visible (maximizing it when a silent start left that pending) and focuses it when asked.
    QCoro::Task<void> show(bool focus = true);
    QCoro::Task<void> hide();
    // What closing the window does when it is to hide: hides it to the tray, or quits (exit) when there is no tray
    // to bring a hidden window back from.
    QCoro::Task<void> hideOrQuit();
    QCoro::Task<void> showOrHide();
    QCoro::Task<void> saveWindowState();
    // Turns the connection off (at most abortLimit; a VPN tunnel of the system's tunnel extension stays up),
    // stops the core, removes the tray icon and destroys the window, which ends the application.
    QCoro::Task<void> exit();

    // Whether a window at position with size lies wholly on one display (10 px tolerance).
    bool checkWindowVisivility(QPointF position, QSizeF size) const;

    bool pendingMaximize() const { return pendingMaximize_; }
    // Silent start on, with a tray to reach the hidden window from. Without a tray it would leave the user nothing
    // to click, so the window is shown then.
    bool staysHiddenAtStart() const;

private:
    bool pendingMaximize_ = false;
};

extern const platform::AsyncNotifierProvider<WindowNotifier> windowNotifierProvider;
