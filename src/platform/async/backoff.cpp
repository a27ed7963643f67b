/*
 * Doubles the delay after handing it out: 2 s capped at 30 s gives 2, 4, 8, 16, 30, 30.
 */
#include "async/backoff.h"

#include <algorithm>

namespace platform {

Backoff::Backoff(std::chrono::milliseconds first, std::chrono::milliseconds cap)
    : first_(first), cap_(cap), upcoming_(first) {}

std::chrono::milliseconds Backoff::next() {
    const auto current = upcoming_;
    upcoming_ = std::min(current * 2, cap_);
    return current;
}

} // namespace platform
