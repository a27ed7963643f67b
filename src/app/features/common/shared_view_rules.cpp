#include "features/common/shared_view_rules.h"

#include <cmath>

double marqueeOffset(qint64 elapsedMs, double overflow) {
    if (overflow <= 0)
        return 0;
    const double travelMs = overflow / marqueeSpeed * 1000.0;
    const double cycleMs = 2 * (marqueePauseMs + travelMs);
    const double t = std::fmod(double(std::max<qint64>(elapsedMs, 0)), cycleMs);
    if (t < marqueePauseMs)
        return 0;
    if (t < marqueePauseMs + travelMs)
        return (t - marqueePauseMs) / 1000.0 * marqueeSpeed;
    if (t < 2 * marqueePauseMs + travelMs)
        return overflow;
    return overflow - (t - 2 * marqueePauseMs - travelMs) / 1000.0 * marqueeSpeed;
}
