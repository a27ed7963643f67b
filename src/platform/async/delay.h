#pragma once

#include "async/clock.h"

#include <chrono>
#include <coroutine>
#include <memory>

namespace platform {

// `co_await delay(clock, 2s)`: resumes the coroutine from the clock's timer, so a fake clock drives it in tests.
// The timer starts when awaited; the clock must outlive the wait.
class [[nodiscard]] Delay {
public:
    Delay(Clock& clock, std::chrono::milliseconds duration) : clock_(clock), duration_(duration) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        timer_ = clock_.schedule(duration_, [waiter] { waiter.resume(); });
    }
    void await_resume() const noexcept {}

private:
    Clock& clock_;
    std::chrono::milliseconds duration_;
    // Lives in the waiting coroutine's frame: a frame destroyed while waiting takes the timer with it.
    std::unique_ptr<TimerHandle> timer_;
};

inline Delay delay(Clock& clock, std::chrono::milliseconds duration) { return {clock, duration}; }

} // namespace platform
