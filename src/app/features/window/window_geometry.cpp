/*
 * Decides which stored geometry can be used again: broken values give none, small sizes grow to
 * the minimum, and a position counts only if one display holds the whole window.
 */
#include "features/window/window_geometry.h"

#include <cmath>

namespace window_geometry {

bool fitsOnADisplay(QPointF position, QSizeF size, const QList<DisplayArea>& displays) {
    const double left = position.x();
    const double top = position.y();
    const double right = left + size.width();
    const double bottom = top + size.height();
    for (const DisplayArea& display : displays) {
        if (!display.origin || !display.size)
            continue;
        const QPointF origin = *display.origin;
        const QSizeF area = *display.size;
        // With a 1920 by 1080 display at (0, 0), a window 868 wide at x 1060 ends at 1928 and
        // passes (limit 1930); at x 1070 it ends at 1938 and fails.
        if (left >= origin.x() - tolerance && top >= origin.y() - tolerance &&
            right <= origin.x() + area.width() + tolerance && bottom <= origin.y() + area.height() + tolerance)
            return true;
    }
    return false;
}

std::optional<QSizeF> usableSize(QSizeF stored) {
    const double width = stored.width();
    const double height = stored.height();
    // NaN needs its own test, since ordering comparisons with it are false and would let it
    // through.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0 || width > largestSensible ||
        height > largestSensible)
        return std::nullopt;
    return QSizeF(std::max(width, minimumSize.width()), std::max(height, minimumSize.height()));
}

std::optional<QPointF> usablePosition(std::optional<QPointF> stored) {
    if (!stored)
        return std::nullopt;
    const double x = stored->x();
    const double y = stored->y();
    if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > largestSensible || std::abs(y) > largestSensible)
        return std::nullopt;
    return stored;
}

} // namespace window_geometry
