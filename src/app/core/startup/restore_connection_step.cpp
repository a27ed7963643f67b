#include "core/startup/restore_connection_step.h"

#include "features/connection/notifier/connection_notifier.h"

QCoro::Task<void> restorePreviousConnection(platform::ProviderContainer& container, StepRunner& runner) {
    // Named before it is awaited: g++ 12 may destroy temporaries of a co_await expression twice.
    auto step = runner.safeInit<platform::Unit>(
        QStringLiteral("restore previous connection"),
        [&container]() -> QCoro::Task<platform::Unit> {
            auto restoring = container.notifier(connectionNotifierProvider).restoreConnectionOnStartup();
            co_await restoring;
            co_return platform::unit;
        },
        restoreCheckLimit);
    co_await step;
}
