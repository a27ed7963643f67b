#pragma once

#include "async/clock.h"
#include "core/http_client/http_cancel_token.h"

#include <chrono>
#include <coroutine>
#include <memory>

// `co_await waitOrCancel(clock, 1s, token)`: resumes when the time has passed or the token is cancelled, whichever
// comes first, and tells whether it was the cancel. The clock drives the wait, so tests use a fake clock.
class [[nodiscard]] WaitOrCancel {
public:
    WaitOrCancel(platform::Clock& clock, std::chrono::milliseconds duration, HttpCancelToken token)
        : clock_(clock)
        , duration_(duration)
        , token_(std::move(token)) {}

    bool await_ready() const noexcept { return token_.isCancelled(); }
    void await_suspend(std::coroutine_handle<> waiter) {
        auto resumed = std::make_shared<bool>(false);
        const auto resumeOnce = [waiter, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            waiter.resume();
        };
        timer_ = clock_.schedule(duration_, resumeOnce);
        cancelled_ = token_.onCancel(resumeOnce);
    }
    bool await_resume() const noexcept { return token_.isCancelled(); }

private:
    platform::Clock& clock_;
    std::chrono::milliseconds duration_;
    HttpCancelToken token_;
    // Both live in the waiting coroutine's frame and go with it.
    std::unique_ptr<platform::TimerHandle> timer_;
    platform::Subscription cancelled_;
};

inline WaitOrCancel waitOrCancel(platform::Clock& clock, std::chrono::milliseconds duration, HttpCancelToken token) {
    return {clock, duration, std::move(token)};
}
