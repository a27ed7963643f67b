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
