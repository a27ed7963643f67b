#pragma once

#include <chrono>
#include <stdexcept>

namespace platform {

// What a bounded wait yields when its time ran out; throwable too, for callers whose errors are exceptions.
class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(std::chrono::milliseconds limit);

    std::chrono::milliseconds limit() const { return limit_; }
    bool operator==(const TimeoutError& other) const { return limit_ == other.limit_; }

private:
    std::chrono::milliseconds limit_;
};

} // namespace platform
