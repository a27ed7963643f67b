#pragma once

#include <chrono>
#include <optional>

// User plus system CPU time of this process so far; nothing when the system cannot tell.
std::optional<std::chrono::microseconds> processCpuTime();
