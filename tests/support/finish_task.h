#pragma once

#include "task_probe.h"
#include "wait.h"

#include <QCoro/QCoroTask>

#include <stdexcept>
#include <type_traits>
#include <utility>

namespace testsupport {

// Runs a task to its end on the event loop, waiting at most timeoutMs, and returns its value or rethrows its
// exception; a task still running then is a std::runtime_error.
template <typename T>
T finish(QCoro::Task<T> task, int timeoutMs) {
    const auto probe = testsupport::probe(std::move(task));
    if (!waitUntil([&] { return probe->done; }, timeoutMs))
        throw std::runtime_error("the task did not end in time");
    if (probe->exception)
        std::rethrow_exception(probe->exception);
    if constexpr (!std::is_void_v<T>)
        return std::move(*probe->value);
}

} // namespace testsupport
