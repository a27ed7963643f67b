#pragma once

#include "async/result.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <type_traits>

namespace platform {

template <typename T, typename F>
class LazyTask;

namespace detail {

template <typename Task>
struct TaskResult;
template <typename T, typename F>
struct TaskResult<QCoro::Task<Result<T, F>>> {
    using Value = T;
    using Failure = F;
};

// LazyTask<T, F> for any callable returning QCoro::Task<Result<T, F>>.
template <typename Body>
using LazyTaskFor = LazyTask<typename TaskResult<std::invoke_result_t<Body&>>::Value,
                             typename TaskResult<std::invoke_result_t<Body&>>::Failure>;

} // namespace detail

// An operation that yields a value or a failure, and does nothing until it is invoked. Every invocation runs the
// body afresh. The body is copied into the running coroutine, so a coroutine lambda may use its captures after
// a co_await even when this LazyTask is gone by then.
template <typename T, typename F>
class LazyTask {
public:
    using Value = T;
    using Failure = F;
    using Task = QCoro::Task<Result<T, F>>;
    using Body = std::function<Task()>;

    LazyTask() = default;
    template <typename Fn>
        requires(!std::is_same_v<std::remove_cvref_t<Fn>, LazyTask> && std::is_invocable_r_v<Task, Fn&>)
    LazyTask(Fn body) : body_(std::move(body)) {}

    Task operator()() const { return run(body_); }

    explicit operator bool() const { return static_cast<bool>(body_); }

private:
    // A by-value parameter lives in this coroutine's frame until the body's coroutine has finished.
    static Task run(Body body) { co_return co_await body(); }

    Body body_;
};

template <typename Fn>
LazyTask(Fn) -> LazyTask<typename detail::TaskResult<std::invoke_result_t<Fn&>>::Value,
                         typename detail::TaskResult<std::invoke_result_t<Fn&>>::Failure>;

} // namespace platform
