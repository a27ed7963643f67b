#pragma once

#include "async/error.h"
#include "async/lazy_task.h"
#include "async/stream.h"

#include <concepts>
#include <optional>

namespace platform {

// Shared by repositories and services (use its members directly or inherit it): the one place where an exception
// thrown inside an operation becomes the owner's unexpected failure, so operations never throw at their callers.
class ExceptionHandler {
public:
    // Runs `run` when invoked and yields its result; a throw inside it (or on the way to its first suspension)
    // becomes onError(the caught error), carrying the stack trace of the place that caught it.
    template <typename Run, typename OnError, typename Lazy = detail::LazyTaskFor<Run>>
        requires std::is_invocable_r_v<typename Lazy::Failure, OnError&, const Error&>
    static Lazy exceptionHandler(Run run, OnError onError) {
        return [run = Lazy(std::move(run)), onError = std::move(onError)]() { return guard(run, onError); };
    }

private:
    template <typename Lazy, typename OnError>
    static typename Lazy::Task guard(Lazy run, OnError onError) {
        std::optional<Error> error;
        try {
            co_return co_await run();
        } catch (...) {
            error = Error::current();
        }
        co_return std::unexpected(onError(*error));
    }
};

// The stream counterpart: every value becomes a success, every error event one failure made by onError. The
// source stays subscribed, so values after an error keep coming; no error event gets through as an error.
class StreamExceptionHandler {
public:
    template <typename T, typename OnError, typename F = std::invoke_result_t<OnError&, const Error&>>
    static Stream<Result<T, F>> handleExceptions(Stream<T> source, OnError onError) {
        return Stream<Result<T, F>>([source = std::move(source), onError](Observer<Result<T, F>> observer) {
            auto onData = observer.onData;
            return source.listen(Observer<T>{
                [onData](const T& value) {
                    if (onData)
                        onData(Result<T, F>(value));
                },
                [onData, onError](const Error& error) {
                    if (onData)
                        onData(Result<T, F>(std::unexpect, onError(error)));
                },
                std::move(observer.onDone)});
        });
    }
};

} // namespace platform
