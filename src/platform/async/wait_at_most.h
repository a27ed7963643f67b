#pragma once

#include "async/clock.h"
#include "async/first_settled.h"
#include "async/result.h"
#include "async/timeout_error.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <variant>

namespace platform {

// Waits for `work` at most `limit`: its value (or its exception, rethrown) when it ends in time, else a
// TimeoutError. Running out of time gives up the wait only: the work goes on and its late result is dropped.
// The clock must outlive the wait.
template <typename T>
QCoro::Task<Result<T, TimeoutError>> waitAtMost(QCoro::Task<T> work, std::chrono::milliseconds limit, Clock& clock) {
    using Settled = std::variant<detail::Outcome<T>, TimeoutError>;
    auto slot = std::make_shared<detail::FirstSettled<Settled>>();
    detail::settle(std::move(work), [slot](detail::Outcome<T> outcome) { slot->offer(std::move(outcome)); });

    std::unique_ptr<TimerHandle> timer;
    if (!slot->isSettled()) {
        timer = clock.schedule(limit, [weak = std::weak_ptr(slot), limit] {
            if (const auto alive = weak.lock())
                alive->offer(TimeoutError(limit));
        });
    }
    Settled settled = co_await slot->wait();
    if (auto* timeout = std::get_if<TimeoutError>(&settled))
        co_return std::unexpected(std::move(*timeout));
    if constexpr (std::is_void_v<T>) {
        detail::unwrap<T>(std::get<detail::Outcome<T>>(std::move(settled)));
        co_return {};
    } else {
        co_return detail::unwrap<T>(std::get<detail::Outcome<T>>(std::move(settled)));
    }
}

} // namespace platform
