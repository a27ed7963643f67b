#pragma once

// Blocking work (files, folders) kept off the GUI thread: the work runs on the global thread pool and its value,
// or what it threw, comes back to the awaiting coroutine on the thread it awaited from.

#include "async/first_settled.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// `work` must own everything it touches (capture by value): the awaiting side may be gone when it ends, and the
// work must not touch QObjects or providers of the GUI thread. Logging happens after the await, not inside.
template <typename Work, typename T = std::invoke_result_t<Work&>>
QCoro::Task<T> offThread(Work work) {
    using Outcome = detail::Outcome<T>;
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                promise->addResult(Outcome());
            } else {
                promise->addResult(Outcome(work()));
            }
        } catch (...) {
            promise->addResult(Outcome(std::unexpected(std::current_exception())));
        }
        promise->finish();
    });
    Outcome outcome = co_await future;
    co_return detail::unwrap<T>(std::move(outcome));
}

} // namespace platform
