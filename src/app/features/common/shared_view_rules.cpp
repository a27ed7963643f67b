/*
 * Pure geometry and timing for shared widgets: the results depend on the arguments and constants
 * alone, with no state between calls.
 */
#include "features/common/shared_view_rules.h"

#include <algorithm>
#include <cmath>

double marqueeOffset(qint64 elapsedMs, double overflow) {
    if (overflow <= 0)
        return 0;
    const double travelMs = overflow / marqueeSpeed * 1000.0;
    // An overflow of 60 px travels for 2000 ms, so a cycle lasts 8000 ms. At 3000 ms the text is
    // 30 px along; at 7000 ms it is on its way back, again at 30 px.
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

QPoint adaptiveMenuPosition(const QRect& anchor, QSize size, const QRect& window, const QRect& area, bool rtl) {
    // QRect's right() and bottom() are one short of the edge.
    const auto fitAcross = [&size](int x, const QRect& room) {
        const int last = room.left() + room.width() - size.width();
        // The outer max makes the left edge win when the menu is wider than the room.
        return std::max(room.left(), std::min(x, last));
    };
    int x = rtl ? anchor.left() + anchor.width() - size.width() : anchor.left();
    // The screen area is applied last, so it overrules the window where the two disagree.
    x = fitAcross(fitAcross(x, window), area);
    int y = anchor.top() + anchor.height();
    if (y + size.height() > area.top() + area.height())
        y = std::max(area.top(), anchor.top() - size.height());
    return {x, y};
}
