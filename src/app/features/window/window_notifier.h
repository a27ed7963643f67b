#pragma once

#include "async/result.h"
#include "core/logger/logger.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <chrono>

// The main window for logic: bring it forward, or quit the application.
class WindowNotifier : public platform::Notifier<platform::Unit>, public AppLogger {
public:
    // How long quitting waits for a connection to go off.
    static constexpr std::chrono::seconds abortLimit{2};

    WindowNotifier() : AppLogger(QStringLiteral("WindowNotifier")) {}

    platform::Unit build(platform::Ref& ref) override;

    // Shows the main window and focuses it; throws when the window cannot be shown.
    QCoro::Task<void> show();
    // Turns the connection off (waiting at most abortLimit), then quits.
    QCoro::Task<void> exit();
};

inline const platform::NotifierProvider<WindowNotifier> windowNotifierProvider{"windowNotifierProvider",
                                                                               platform::Lifetime::keepAlive()};
