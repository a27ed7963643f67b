/*
 * Measures the interval from the end of the last action; one that throws leaves that mark
 * unchanged.
 */
#include "core/utils/throttler.h"

std::chrono::microseconds Throttler::systemTime() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
}

void Throttler::call(const std::function<void()>& action) {
    if (lastRun_ && now_() - *lastRun_ <= interval_)
        return;
    action();
    lastRun_ = now_();
}
