#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// Cancels its scheduled callback when destroyed.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};

// The one seam for time: wall-clock reads and delayed callbacks. Production code takes a Clock& so that
// rules measured in seconds or hours run instantly under a FakeClock in tests.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;

    // Runs callback on the calling thread's event loop after delay, unless the handle is destroyed first.
    [[nodiscard]] virtual std::unique_ptr<TimerHandle> schedule(std::chrono::milliseconds delay,
                                                                std::function<void()> callback) = 0;

    // The real clock, backed by QDateTime and QTimer.
    static Clock& system();
};

} // namespace platform
