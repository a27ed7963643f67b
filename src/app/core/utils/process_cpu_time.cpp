#include "core/utils/process_cpu_time.h"

#include <sys/resource.h>

std::optional<std::chrono::microseconds> processCpuTime() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return std::nullopt;
    using std::chrono::microseconds;
    using std::chrono::seconds;
    return seconds(usage.ru_utime.tv_sec) + microseconds(usage.ru_utime.tv_usec) + seconds(usage.ru_stime.tv_sec) +
           microseconds(usage.ru_stime.tv_usec);
}
