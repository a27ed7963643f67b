#pragma once

#include "features/profile/model/profile_entity.h"

#include <QDateTime>
#include <QRectF>
#include <QString>

class Translations;

// The profile tile's texts and geometry, as pure functions of what it shows.
namespace profile_tile {

// Totals above this (10 TiB) read as unlimited.
inline constexpr qint64 unlimitedTotal = 10'995'116'277'760LL;

// "1.5GiB / 10GiB", or "∞ GiB" for an unlimited total.
QString usedTrafficText(const SubscriptionInfo& info);

struct RemainingText {
    QString text;
    bool isError = false;

    bool operator==(const RemainingText&) const = default;
};

// Expired, out of quota, unlimited (more than 365 whole days left) or the whole days remaining.
RemainingText remainingText(const SubscriptionInfo& info, const QDateTime& now, const Translations& t);

// Pixel sizes of the tile.
inline constexpr qreal gap = 12;         // between tiles and at the list's edges
inline constexpr qreal bottomRoom = 84;  // below the last tile, for the floating button
inline constexpr qreal actionWidth = 48;
inline constexpr qreal radius = 16;
inline constexpr qreal minHeight = 48;
inline constexpr qreal bodyPadding = 12;
inline constexpr qreal titleLine = 22;
inline constexpr qreal barHeight = 6;
inline constexpr qreal infoLine = 18;
inline constexpr qreal infoGap = 4;

struct Layout {
    QRectF card;
    QRectF action;
    QRectF separator;
    QRectF body;
    QRectF title;
    QRectF bar;
    QRectF info;
};

// The card's height for a title of titleLines lines (1 or 2), with or without the subscription rows.
qreal cardHeight(int titleLines, bool hasInfo);
// The row's full height: the gap above the card, and the room for the floating button after the last row.
qreal rowHeight(int titleLines, bool hasInfo, bool last);
// The parts of the tile in a row of that rectangle; the action area sits at the leading edge.
Layout layout(const QRectF& row, int titleLines, bool hasInfo, Qt::LayoutDirection direction);

// The action area's switch between the menu and the update states, at t (0..1) of its 300 ms: the new face fades in
// over the first 60 % (easing out) while it grows with a slight overshoot; the old face does the same backwards.
inline constexpr int switchMs = 300;
struct SwitchFrame {
    double opacity = 1;
    double scale = 1;
};
SwitchFrame switchIn(double t);
inline SwitchFrame switchOut(double t) {
    return switchIn(1 - t);
}

} // namespace profile_tile
