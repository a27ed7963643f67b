#include "core/utils/process_cpu_time.h"

#include <ctime>

std::optional<std::chrono::microseconds> processCpuTime() {
    // Nanosecond resolution, where getrusage only moves with the scheduler's accounting.
    timespec spec{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spec) != 0)
        return std::nullopt;
    return std::chrono::seconds(spec.tv_sec) + std::chrono::microseconds(spec.tv_nsec / 1000);
}
