#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// Durations are stored as whole seconds, truncated toward zero; NULL stays absent.
class DurationTypeConverter {
public:
    static std::optional<std::int64_t> toSql(std::optional<std::chrono::microseconds> value) {
        if (!value)
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::seconds>(*value).count();
    }
    static std::optional<std::chrono::microseconds> fromSql(std::optional<std::int64_t> seconds) {
        if (!seconds)
            return std::nullopt;
        return std::chrono::seconds(*seconds);
    }
};
