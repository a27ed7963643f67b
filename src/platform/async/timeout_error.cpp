/*
 * Builds the exception text from the limit: 250 ms gives "timed out after 250 ms".
 */
#include "async/timeout_error.h"

#include <string>

namespace platform {

TimeoutError::TimeoutError(std::chrono::milliseconds limit)
    : std::runtime_error("timed out after " + std::to_string(limit.count()) + " ms"), limit_(limit) {}

} // namespace platform
