#include "core/utils/throttler.h"

std::chrono::microseconds Throttler::nowMicros() const {
    return std::chrono::milliseconds(clock_.now().toMSecsSinceEpoch());
}

void Throttler::call(const std::function<void()>& action) {
    if (lastRun_ && nowMicros() - *lastRun_ <= interval_)
        return;
    action();
    lastRun_ = nowMicros();
}
