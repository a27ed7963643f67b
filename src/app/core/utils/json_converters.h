#pragma once

#include <QtGlobal>
#include <chrono>

// A duration as whole seconds in JSON: written truncated (90.5 s is 90), read as that many seconds.
struct IntervalInSecondsConverter {
    static qint64 toJson(std::chrono::microseconds duration) {
        return duration.count() / 1'000'000;
    }
    static std::chrono::microseconds fromJson(qint64 seconds) { return std::chrono::seconds(seconds); }
};
