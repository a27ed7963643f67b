#pragma once

#include "core/model/http_request_error.h"

#include <chrono>

// Which failed requests are sent again, and after how long.
struct HttpRetryPolicy {
    // A request is sent at most 1 + maxRetries times.
    static constexpr int maxRetries = 3;

    static bool isRetryableStatus(int status);
    // Whether the failure may heal by itself. A refused certificate does not: it is passed on at once.
    static bool isRetryable(const HttpRequestError& error);
    // 1 s before the first retry, 2 s before the second, 3 s before the third.
    static std::chrono::milliseconds delayBefore(int attempt);
};
