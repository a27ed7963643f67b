#pragma once

#include "async/clock.h"
#include "core/logger/logger.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

// Whether the application starts at login; re-read every recheckPeriod, since the user can change it outside the
// application. A state that cannot be read at start counts as off (logged), so start-up never stops on it.
class AutoStartNotifier : public platform::AsyncNotifier<bool>, private InfraLogger {
public:
    static constexpr std::chrono::seconds recheckPeriod{900};

    AutoStartNotifier() : InfraLogger(QStringLiteral("AutoStartNotifier")) {}

    QCoro::Task<bool> build(platform::Ref ref) override;

    // Failures reach the caller and leave the value as it was.
    QCoro::Task<void> enable();
    QCoro::Task<void> disable();
    // The timer's re-read; a failure leaves the value unchanged.
    QCoro::Task<bool> updateStatus();

private:
    void scheduleRecheck(platform::Clock& clock);

    std::unique_ptr<platform::TimerHandle> timer_;
};

extern const platform::AsyncNotifierProvider<AutoStartNotifier> autoStartNotifierProvider;
