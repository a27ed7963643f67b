#pragma once

#include <chrono>
#include <functional>
#include <optional>

// Runs an action at most once per interval: calls within the interval after the last run are dropped. The rule is
// in microseconds of the wall clock, which platform::Clock (milliseconds) cannot give, so the time source is its own,
// like the log records'.
class Throttler {
public:
    using TimeSource = std::function<std::chrono::microseconds()>;

    explicit Throttler(TimeSource now = systemTime, std::chrono::microseconds interval = std::chrono::seconds(1))
        : now_(std::move(now))
        , interval_(interval) {}

    // Microseconds since the epoch.
    static std::chrono::microseconds systemTime();

    // Runs `action` now unless the last run ended at most one interval ago. A long action counts from its end.
    void call(const std::function<void()>& action);

private:
    TimeSource now_;
    std::chrono::microseconds interval_;
    std::optional<std::chrono::microseconds> lastRun_;
};
