#pragma once

#include <functional>

namespace platform {

// Test seam: called on the thread that resolves a stack trace's names and locations (StackTrace::frames() the
// first time), before it does. Empty to stop.
void setStackTraceResolvingObserver(std::function<void()> observer);

} // namespace platform
