/*
 * Gives errors a text for logs and decides which of them count as expected. An exception_ptr
 * cannot be inspected directly, so the functions rethrow it and let the handlers find its type.
 * logErrorText combines the other two.
 */
#include "core/model/error_text.h"

#include "async/error.h"
#include "core/model/failure.h"
#include "core/model/grpc_call_error.h"
#include "core/model/http_request_error.h"

QString errorText(const std::exception_ptr& error) {
    if (!error)
        return platform::Error{}.message();
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        try {
            // If toString() itself throws, the empty handler lets control reach the generic
            // platform::Error text at the end.
            return failure.toString();
        } catch (...) {
        }
    } catch (const HttpRequestError& e) {
        return e.toString();
    } catch (const GrpcCallError& e) {
        return e.toString();
    } catch (...) {
    }
    return platform::Error{error, {}}.message();
}

bool isExpectedError(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        if (isExpectedFailure(failure) || isExpectedMeasuredFailure(failure))
            return true;
        const UnexpectedFailure* unexpected = asUnexpectedFailure(failure);
        // An unexpected failure is as expected as the error it wraps. The comparison stops a
        // failure that holds itself from recursing, and a null wrapped error yields false.
        return unexpected && unexpected->error != error && isExpectedError(unexpected->error);
    } catch (const HttpRequestError&) {
        return true;
    } catch (const GrpcCallError&) {
        return true;
    } catch (...) {
    }
    return false;
}

QString logErrorText(const std::exception_ptr& error) {
    if (!isExpectedError(error))
        return errorText(error);
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        if (const UnexpectedFailure* unexpected = asUnexpectedFailure(failure); unexpected && unexpected->error)
            return errorText(unexpected->error);
    } catch (...) {
    }
    return errorText(error);
}
