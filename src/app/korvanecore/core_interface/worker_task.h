#pragma once

#include "async/thread_end.h"
#include "async/timeout_error.h"

#include <QCoro/QCoroTask>
#include <QThread>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// Runs `work` on a short-lived thread of its own and hands its value (or what it threw) back to the awaiting
// coroutine. `work` shares nothing with the caller; after `limit` the caller stops waiting (TimeoutError) and the
// thread frees itself when it ends.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> runOnWorker(Work work, std::chrono::milliseconds limit) {
    using T = std::invoke_result_t<Work>;
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    QThread* thread = QThread::create([work = std::move(work), outcome]() mutable {
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    auto running = platform::startAndAwaitEnd(thread, limit);
    if (!co_await running)
        throw platform::TimeoutError(limit);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}
