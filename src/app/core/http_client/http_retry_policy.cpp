/*
 * Sorts a failed request into worth repeating or final, first by the kind of error, then by the
 * status code or the underlying cause, and gives the wait before each repeat. The functions keep
 * no state, so the caller has to count the attempts.
 */
#include "core/http_client/http_retry_policy.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array retryableStatuses{408, 429, 440, 460, 499, 500, 502, 503, 504,
                                       520, 521, 522, 523, 524, 525, 527, 598, 599};

} // namespace

bool HttpRetryPolicy::isRetryableStatus(int status) {
    return std::ranges::find(retryableStatuses, status) != retryableStatuses.end();
}

bool HttpRetryPolicy::isRetryable(const HttpRequestError& error) {
    using Kind = HttpRequestError::Kind;
    switch (error.kind) {
    case Kind::badResponse:
        // An answer without a status gives nothing to judge by and counts as retryable. With a
        // status the table decides: 503 is sent again, 404 is not.
        if (!error.response || !error.response->statusCode)
            return true;
        return isRetryableStatus(*error.response->statusCode);
    case Kind::cancelled:
    case Kind::badCertificate:
        return false;
    case Kind::connectTimeout:
    case Kind::sendTimeout:
    case Kind::receiveTimeout:
    case Kind::connectionError:
    case Kind::other:
        break;
    }
    // A malformed answer, one past a limit, or a server that does not complete a TLS handshake comes out the same
    // when asked again.
    if (!error.cause)
        return true;
    using Type = HttpErrorCause::Type;
    return error.cause->type != Type::format && error.cause->type != Type::protocol &&
           error.cause->type != Type::limit && error.cause->type != Type::handshake;
}

std::chrono::milliseconds HttpRetryPolicy::delayBefore(int attempt) {
    // Attempt 0 waits 1 s like the first, and attempt 7 waits 3 s like the third.
    return std::chrono::seconds(std::clamp(attempt, 1, maxRetries));
}
