#pragma once

#include <expected>

namespace platform {

// The outcome of an operation that can fail: a value, or the failure as a value (never an exception).
template <typename T, typename F>
using Result = std::expected<T, F>;

// The value of operations that have nothing to return.
struct Unit {
    bool operator==(const Unit&) const = default;
};
inline constexpr Unit unit{};

} // namespace platform
