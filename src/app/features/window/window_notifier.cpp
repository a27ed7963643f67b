#include "features/window/window_notifier.h"

#include "async/wait_at_most.h"
#include "core/utils/clock_provider.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/window/window_manager.h"

#include <QPointer>

platform::Unit WindowNotifier::build(platform::Ref&) {
    return platform::unit;
}

QCoro::Task<void> WindowNotifier::show() {
    const auto manager = ref().read(windowManagerProvider);
    auto showing = manager->show();
    co_await showing;
}

QCoro::Task<void> WindowNotifier::exit() {
    QPointer<WindowNotifier> self(this);
    const platform::Ref handle = ref();
    const auto manager = handle.read(windowManagerProvider);
    platform::Clock* clock = handle.read(clockProvider);
    std::optional<platform::Error> failure;
    try {
        auto aborting = handle.notifier(connectionNotifierProvider).abortConnection();
        auto bounded = platform::waitAtMost(std::move(aborting), abortLimit, *clock);
        co_await bounded;
    } catch (...) {
        failure = platform::Error::current();
    }
    // Quitting goes on whatever became of the connection.
    if (failure && self)
        loggy().warning(QStringLiteral("error aborting the connection before quitting"), failure, failure->stackTrace);
    manager->quit();
}
