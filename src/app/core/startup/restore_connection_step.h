#pragma once

#include "core/startup/step_runner.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <chrono>

// The start-up step "restore previous connection": a safe step that waits at most restoreCheckLimit for the
// connection notifier's check; the connect attempts it starts run on afterwards. Its errors are logged and
// swallowed.
inline constexpr std::chrono::milliseconds restoreCheckLimit{5000};

QCoro::Task<void> restorePreviousConnection(platform::ProviderContainer& container, StepRunner& runner);
