#pragma once

#include "features/proxy/model/outbound_rules.h"
#include "features/proxy/model/proxies_sort.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <kcore.pb.h>

// What a proxy row shows, derived from the outbound alone, so views paint and tests check the same answers.

// Delay colours: below 800 ms green, to 1499 orange, from 1500 red.
QColor delayColor(qint64 delay, bool dark);
// Speed colours in Mbps (bytes x 8 / 1,000,000): from 10 green, from 2 orange, below red.
QColor uploadSpeedColor(qint64 bytesPerSecond, bool dark);
// Mbps with three decimals below 1, one below 10, none from 10 ("0.500", "2.5", "12").
QString formatMbps(qint64 bytesPerSecond);

// The palette of a row beyond the theme's roles.
QColor rowWarningColor(bool dark);
QColor rowFailureColor(bool dark);
// over at alpha laid on under, opaque.
QColor blended(const QColor& over, double alpha, const QColor& under);

// The delay area of a row.
struct PingLook {
    enum class Kind { empty, number, cross, signal, loading, searching, failedText, resting };
    enum class Tint { delay, failure, muted, accent, warning };
    Kind kind = Kind::empty;
    Tint tint = Tint::muted;
    qint64 number = 0;      // number, resting: the delay shown (resting: 0 for none)
    int litStrips = 0;      // signal: how many of the three strips are lit
    bool failedBadge = false; // signal: a cross badge
    bool syncBadge = false;   // loading: a spinning sync badge
    bool restingCross = false;
    double opacity = 1;
    bool operator==(const PingLook&) const = default;
};

// 3 strips below 300 ms, 2 below 800, else 1.
int litStripsFor(qint64 delay);
// The delay kept for a resting or untested row: urlTestDelay when valid, else sortDelay.
qint64 lastDelay(const kcore::OutboundInfo& info);
// waitEnded: an untested row waited past the delay test's time-out and shows a still logo with no strip lit.
PingLook pingLookOf(const kcore::OutboundInfo& info, ProxyPingStyle style, bool pinging, bool showDelay,
                    bool waitEnded = false);

// The flag slot of a row, first match wins.
enum class FlagLook { reconnecting, flag, cached, empty, bone };
FlagLook flagLookOf(const kcore::OutboundInfo& info, ProxyPingStyle style);

// Failed and resting rows are drawn faint.
bool isDimmed(ProxyRowState state);
// Speeds are shown while a test runs or a speed is known, except on a ping-failed row whose speeds both failed.
bool speedsShown(const kcore::OutboundInfo& info);

// The speed chip of a row.
struct SpeedChip {
    bool hasUpload = false;
    bool hasDownload = false;
    bool testing = false;
    bool bothFailed = false;
    bool both = false;
    bool neither = false;
    bool operator==(const SpeedChip&) const = default;
};
SpeedChip speedChipOf(const kcore::OutboundInfo& info);
// What a tap or a long press on the chip starts: download and/or upload.
struct ChipActions {
    bool download = false;
    bool upload = false;
    bool operator==(const ChipActions&) const = default;
};
ChipActions chipTapActions(const kcore::OutboundInfo& info);
ChipActions chipLongPressActions(const kcore::OutboundInfo& info);

// Where the parts of a tile lie in its cell (logical pixels), mirrored for right-to-left.
struct ProxyTileGeometry {
    QRectF flag;
    QRectF pin;
    QRectF title;
    QRectF subtitle;
    QRectF trailing;
    QRectF delay;
    QRectF chip; // empty when no speeds are shown
};
inline constexpr int proxyTileHeight = 72;
inline constexpr int proxyColumnWidth = 420;
ProxyTileGeometry proxyTileGeometry(const QRectF& cell, bool rightToLeft, bool withSpeeds);
// How many 420 px columns fit, at least one.
int proxyColumnsFor(int width);
