#pragma once

#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

// What the root asks of other services at the start of a run and on the way back to the foreground. Each owner
// provides its part by overriding the provider once it exists; until then (nullptr) the root only keeps the timing.
class StartOfRunChecks {
public:
    virtual ~StartOfRunChecks() = default;
    // After the root's first frame: offer the crash report of the previous run.
    virtual QCoro::Task<void> checkCrashReport() = 0;
    // 20 s after the root was built: look for a newer release and offer it.
    virtual QCoro::Task<void> checkUpdate() = 0;
};

inline constexpr std::chrono::seconds updateCheckDelay{20};

// The run's: the crash-report notifier's start check and the update service's check for a newer release.
std::shared_ptr<StartOfRunChecks> appStartOfRunChecks(platform::Ref& ref);

extern const platform::Provider<std::shared_ptr<StartOfRunChecks>> startOfRunChecksProvider;
