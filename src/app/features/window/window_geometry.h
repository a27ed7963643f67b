#pragma once

#include "features/window/window_manager.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace window_geometry {

inline constexpr QSizeF defaultSize{868, 668};
inline constexpr QSizeF minimumSize{368, 568};
// A stored window may stick out of a display by this much on every side and still count as on it.
inline constexpr double tolerance = 10;
// Larger stored sizes or coordinates are taken for damage, not for a real display.
inline constexpr double largestSensible = 100000;

// Whether the window (position, size) lies wholly inside the visible area of one display, give or take the
// tolerance. Displays with a missing origin or size are skipped; straddling two displays fails.
bool fitsOnADisplay(QPointF position, QSizeF size, const QList<DisplayArea>& displays);

// A stored size as the window can take it: none when it is not finite, not positive or absurdly large (the caller
// then uses the default); otherwise at least the minimum size.
std::optional<QSizeF> usableSize(QSizeF stored);

// A stored position: none when a coordinate is not finite or absurdly far away.
std::optional<QPointF> usablePosition(std::optional<QPointF> stored);

} // namespace window_geometry
