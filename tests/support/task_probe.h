#pragma once

// Watches a task from a plain (non-coroutine) test body: the task runs on by itself and the probe records how it
// ended. The probe is shared, so a task that ends after the test has looked away writes into live memory.

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace testsupport {

template <typename T>
struct TaskProbe {
    // std::monostate for a task without a value.
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr exception;
    bool done = false;
};

namespace detail {
template <typename T>
QCoro::Task<> record(QCoro::Task<T> task, std::shared_ptr<TaskProbe<T>> probe) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            probe->value.emplace();
        } else {
            probe->value.emplace(co_await task);
        }
    } catch (...) {
        probe->exception = std::current_exception();
    }
    probe->done = true;
}
} // namespace detail

template <typename T>
std::shared_ptr<TaskProbe<T>> probe(QCoro::Task<T> task) {
    auto result = std::make_shared<TaskProbe<T>>();
    detail::record(std::move(task), result);
    return result;
}

} // namespace testsupport
