#pragma once

#include "async/stack_trace.h"

#include <QString>

#include <exception>

namespace platform {

// An error carried as a value: what was thrown (or failed) and where (default arguments capture the caller).
// Used by asynchronous state, streams
// and tasks alike.
struct Error {
    std::exception_ptr exception;
    StackTrace stackTrace;

    // Wraps the exception currently being handled; call inside a catch block.
    static Error current(StackTrace trace = StackTrace::current()) {
        return {std::current_exception(), std::move(trace)};
    }
    template <typename E>
    static Error of(E exception, StackTrace trace = StackTrace::current()) {
        return {std::make_exception_ptr(std::move(exception)), std::move(trace)};
    }

    // The exception's text: what() for std::exception, the text itself for a thrown string, "unknown error"
    // otherwise.
    QString message() const;

    // Rethrows the carried exception.
    [[noreturn]] void rethrow() const { std::rethrow_exception(exception); }
};

} // namespace platform
