#pragma once

// Building blocks of waitAtMost and race: contenders run detached and offer their outcome to a shared slot; the
// first offer wakes the one waiter, later offers are dropped. Only shared state is captured, so a contender that
// finishes after the waiter has gone touches nothing that died with it.

#include "async/result.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <expected>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform::detail {

// A task's value (Unit for void) or what it threw.
template <typename T>
using Outcome = std::expected<std::conditional_t<std::is_void_v<T>, Unit, T>, std::exception_ptr>;

template <typename T>
T unwrap(Outcome<T> outcome) {
    if (!outcome)
        std::rethrow_exception(outcome.error());
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome);
}

template <typename V>
class FirstSettled {
public:
    bool isSettled() const { return value_.has_value(); }

    void offer(V value) {
        if (value_)
            return;
        value_.emplace(std::move(value));
        if (auto waiter = std::exchange(waiter_, {}))
            waiter.resume();
    }

    // Awaitable by one coroutine at a time.
    auto wait() {
        struct Awaiter {
            FirstSettled& slot;
            bool await_ready() const noexcept { return slot.value_.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) noexcept { slot.waiter_ = waiter; }
            V await_resume() { return std::move(*slot.value_); }
        };
        return Awaiter{*this};
    }

private:
    std::optional<V> value_;
    std::coroutine_handle<> waiter_;
};

// Awaits `work` to its end and hands its outcome to `sink`; meant to be called and dropped (it runs on by itself
// and frees its frame when done).
template <typename T, typename Sink>
QCoro::Task<> settle(QCoro::Task<T> work, Sink sink) {
    std::optional<Outcome<T>> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await work;
            outcome.emplace(Unit{});
        } else {
            outcome.emplace(co_await work);
        }
    } catch (...) {
        outcome.emplace(std::unexpect, std::current_exception());
    }
    sink(std::move(*outcome));
}

} // namespace platform::detail
