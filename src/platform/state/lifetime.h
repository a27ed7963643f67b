#pragma once

#include <chrono>

namespace platform {

// How long a provider's state stays in its container.
class Lifetime {
public:
    // Lives until the container is destroyed.
    static constexpr Lifetime keepAlive() { return Lifetime(true, std::chrono::milliseconds(0)); }

    // Disposed once nothing has watched or listened to it for `delay`; a zero delay still waits for the clock's
    // next turn, so a dependent that drops and re-watches it within one rebuild keeps it.
    static constexpr Lifetime autoDispose(std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
        return Lifetime(false, delay);
    }

    constexpr bool isKeptAlive() const { return keptAlive_; }
    constexpr std::chrono::milliseconds disposeDelay() const { return delay_; }

private:
    constexpr Lifetime(bool keptAlive, std::chrono::milliseconds delay) : keptAlive_(keptAlive), delay_(delay) {}

    bool keptAlive_;
    std::chrono::milliseconds delay_;
};

} // namespace platform
