#pragma once

#include "async/clock.h"

#include <chrono>
#include <functional>
#include <optional>

// Runs an action at most once per interval: calls within the interval after the last run are dropped.
class Throttler {
public:
    explicit Throttler(platform::Clock& clock, std::chrono::microseconds interval = std::chrono::seconds(1))
        : clock_(clock)
        , interval_(interval) {}

    // Runs `action` now unless the last run ended at most one interval ago. A long action counts from its end.
    void call(const std::function<void()>& action);

private:
    std::chrono::microseconds nowMicros() const;

    platform::Clock& clock_;
    std::chrono::microseconds interval_;
    std::optional<std::chrono::microseconds> lastRun_;
};
