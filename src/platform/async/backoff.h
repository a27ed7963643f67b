#pragma once

#include <chrono>

namespace platform {

// Delays between retries: the first delay, doubling on each retry up to the cap, back to the first on reset().
class Backoff {
public:
    explicit Backoff(std::chrono::milliseconds first = std::chrono::seconds(2),
                     std::chrono::milliseconds cap = std::chrono::seconds(30));

    // The delay before the coming retry; the one after it is longer.
    std::chrono::milliseconds next();
    void reset() { upcoming_ = first_; }

private:
    std::chrono::milliseconds first_;
    std::chrono::milliseconds cap_;
    std::chrono::milliseconds upcoming_;
};

} // namespace platform
