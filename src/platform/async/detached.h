#pragma once

#include "async/error.h"
#include "async/uncaught_error.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace platform {

namespace detail {
template <typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task) {
    std::optional<Error> failure;
    try {
        co_await task;
    } catch (...) {
        failure = Error::current();
    }
    if (failure)
        reportUncaughtError(*failure);
}
} // namespace detail

// The one way to start work nobody awaits: the task runs on by itself, its value is dropped, and an exception
// escaping it reaches the uncaught-error handler instead of vanishing with the task.
template <typename T>
void startDetached(QCoro::Task<T> task) {
    detail::runDetached(std::move(task));
}

} // namespace platform
