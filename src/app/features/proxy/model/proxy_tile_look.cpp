/*
 * Turns one outbound's state and measurements into plain values for drawing its row: colours,
 * speed text, the looks of the delay area, flag slot and speed chip, and the rectangles of the
 * tile. The delay, flag and speed decisions read the row state through OutboundInfoCard::rowState,
 * and the tap action builds on speedChipOf. Nothing is stored between calls, so the functions can
 * run in any order. In the look functions the order of the tests is the priority of the answers.
 */
#include "features/proxy/model/proxy_tile_look.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

// The delay is not checked for validity here: 0 comes out green and 65535 red.
QColor delayColor(qint64 delay, bool dark) {
    if (delay < 800)
        return QColor::fromRgba(dark ? 0xFF8BC34A : 0xFF4CAF50);
    if (delay < 1500)
        return QColor::fromRgba(dark ? 0xFFFF9800 : 0xFFFF6E40);
    return QColor::fromRgba(dark ? 0xFFFF5252 : 0xFFF44336);
}

QColor uploadSpeedColor(qint64 bytesPerSecond, bool dark) {
    // Converting to double before multiplying keeps the fraction and avoids integer overflow. For
    // example 250,000 bytes per second is exactly 2 Mbps, the lowest orange speed.
    const double mbps = double(bytesPerSecond) * 8 / 1'000'000;
    if (mbps >= 10)
        return QColor::fromRgba(dark ? 0xFF8BC34A : 0xFF4CAF50);
    if (mbps >= 2)
        return QColor::fromRgba(dark ? 0xFFFF9800 : 0xFFFF6E40);
    return QColor::fromRgba(dark ? 0xFFFF5252 : 0xFFF44336);
}

QString formatMbps(qint64 bytesPerSecond) {
    const double mbps = double(bytesPerSecond) * 8 / 1'000'000;
    // The limits are tested before rounding, so 9.96 Mbps still takes the one-decimal branch and
    // prints as "10.0".
    if (mbps < 1)
        return QString::number(mbps, 'f', 3);
    if (mbps < 10)
        return QString::number(mbps, 'f', 1);
    return QString::number(std::llround(mbps));
}

QColor rowWarningColor(bool dark) {
    return QColor::fromRgba(dark ? 0xFFFFB74D : 0xFFEF6C00);
}

QColor rowFailureColor(bool dark) {
    return QColor::fromRgba(dark ? 0xFFFF6E6E : 0xFFD32F2F);
}

QColor blended(const QColor& over, double alpha, const QColor& under) {
    // The two weights add up to 1, so white at 0.25 over black gives 0.25 in each channel. The
    // alpha channels of both colours are ignored.
    return QColor::fromRgbF(over.redF() * alpha + under.redF() * (1 - alpha),
                            over.greenF() * alpha + under.greenF() * (1 - alpha),
                            over.blueF() * alpha + under.blueF() * (1 - alpha));
}

int litStripsFor(qint64 delay) {
    // The 800 limit is also where delayColor leaves green, so one strip covers both its orange and
    // its red range.
    return delay < 300 ? 3 : delay < 800 ? 2 : 1;
}

qint64 lastDelay(const kcore::OutboundInfo& info) {
    // The fallback is returned unchecked, so a caller still has to test the result with
    // isValidDelay, as the resting case of pingLookOf does.
    return isValidDelay(info.url_test_delay()) ? info.url_test_delay() : info.sort_delay();
}

namespace {
// Designated initializers that leave fields out make g++ 12 warn.
PingLook look(PingLook::Kind kind, PingLook::Tint tint) {
    PingLook made;
    made.kind = kind;
    made.tint = tint;
    return made;
}
} // namespace

PingLook pingLookOf(const kcore::OutboundInfo& info, ProxyPingStyle style, bool pinging, bool showDelay,
                    bool waitEnded) {
    using Kind = PingLook::Kind;
    using Tint = PingLook::Tint;
    // A hidden delay wins over everything below, even a running ping.
    if (!showDelay)
        return {};
    // A running ping hides the result of the row state, so an old number or cross is not shown
    // next to the new test.
    if (pinging)
        return look(Kind::loading, Tint::accent);
    const bool signal = style == ProxyPingStyle::signal;
    const qint64 d = info.url_test_delay();
    switch (OutboundInfoCard::rowState(info)) {
    case ProxyRowState::ready:
        if (signal) {
            auto lit = look(Kind::signal, Tint::delay);
            // The number goes along with the strips because the strip count alone loses detail:
            // 900 and 1600 ms both light one strip, yet delayColor tells them apart.
            lit.number = d;
            lit.litStrips = litStripsFor(d);
            return lit;
        } else {
            auto number = look(Kind::number, Tint::delay);
            number.number = d;
            return number;
        }
    case ProxyRowState::pingFailed:
        if (signal) {
            auto failed = look(Kind::signal, Tint::failure);
            failed.failedBadge = true;
            return failed;
        }
        return look(Kind::cross, Tint::failure);
    case ProxyRowState::untested:
        return look(waitEnded ? Kind::signal : Kind::loading, Tint::muted);
    case ProxyRowState::connecting:
    case ProxyRowState::registering:
        return look(Kind::loading, Tint::accent);
    case ProxyRowState::searching:
        return look(Kind::searching, Tint::accent);
    case ProxyRowState::reconnecting:
        // Only the signal style gets the sync badge. In the number style flagLookOf marks the
        // reconnecting on the flag instead, provided the country code is known.
        if (signal) {
            auto waiting = look(Kind::loading, Tint::warning);
            waiting.syncBadge = true;
            return waiting;
        }
        // Up to 65534: the core's last figure, not only the valid ones.
        if (d >= 1 && d <= 65534) {
            auto faint = look(Kind::number, Tint::delay);
            faint.number = d;
            faint.opacity = 0.4;
            return faint;
        }
        return {};
    case ProxyRowState::failed:
        return look(Kind::failedText, Tint::failure);
    case ProxyRowState::resting: {
        const qint64 last = lastDelay(info);
        auto asleep = look(Kind::resting, Tint::delay);
        asleep.opacity = 0.55;
        // A valid last delay wins over the cross. The cross needs both delays to be invalid and
        // the test delay to be 65000 or more; any other invalid pair leaves number at 0 with no
        // cross.
        if (isValidDelay(last))
            asleep.number = last;
        else if (d >= 65000)
            asleep.restingCross = true;
        return asleep;
    }
    }
    // Each case above returns, so this is reached only by a state value without a case, which then
    // shows an empty area.
    return {};
}

FlagLook flagLookOf(const kcore::OutboundInfo& info, ProxyPingStyle style) {
    const auto state = OutboundInfoCard::rowState(info);
    // Tested before the address, because a reconnecting row that still has one would otherwise end
    // as flag or cached.
    if (style == ProxyPingStyle::number && state == ProxyRowState::reconnecting && !info.ipinfo().country_code().empty())
        return FlagLook::reconnecting;
    if (OutboundInfoCard::hasIp(info))
        return FlagLook::flag;
    // An address is present although hasIp did not accept it, so the flag counts as cached.
    if (!info.ipinfo().ip().empty())
        return FlagLook::cached;
    // A failure empties the slot only when no address is left; a failed row with an address has
    // already returned above.
    if (state == ProxyRowState::pingFailed || state == ProxyRowState::failed)
        return FlagLook::empty;
    return FlagLook::bone;
}

bool isDimmed(ProxyRowState state) {
    return state == ProxyRowState::failed || state == ProxyRowState::resting;
}

bool speedsShown(const kcore::OutboundInfo& info) {
    const bool testing = info.upload_testing() || info.download_testing();
    // Negative speeds mark failed tests and count as known. With -1 for both, a ping-failed row
    // hides the chip, while a row in another state passes the last test and shows it.
    if (!testing && OutboundInfoCard::rowState(info) == ProxyRowState::pingFailed && info.upload_speed() < 0 &&
        info.download_speed() < 0)
        return false;
    return testing || info.upload_speed() != 0 || info.download_speed() != 0;
}

SpeedChip speedChipOf(const kcore::OutboundInfo& info) {
    SpeedChip chip;
    // Comparing with 0 rather than testing for a positive value lets a failed test (-1) take its
    // place in the chip as well.
    chip.hasUpload = info.upload_speed() != 0 || info.upload_testing();
    chip.hasDownload = info.download_speed() != 0 || info.download_testing();
    chip.testing = info.upload_testing() || info.download_testing();
    chip.bothFailed = !chip.testing && info.upload_speed() < 0 && info.download_speed() < 0;
    // One failed half still counts: -1 up and 5000 down gives both. With -1 twice and no test
    // running, bothFailed is set and both is not.
    chip.both = chip.hasUpload && chip.hasDownload && !chip.bothFailed;
    chip.neither = !chip.hasUpload && !chip.hasDownload;
    return chip;
}

ChipActions chipTapActions(const kcore::OutboundInfo& info) {
    if (info.upload_testing())
        return {};
    // A tap repeats both tests only when the chip already has both halves and no download test
    // runs. Otherwise it starts the upload alone.
    if (speedChipOf(info).both && !info.download_testing())
        return ChipActions{true, true};
    return ChipActions{false, true};
}

ChipActions chipLongPressActions(const kcore::OutboundInfo& info) {
    // Only a running download test blocks the long press; a running upload test does not.
    if (info.download_testing())
        return {};
    return ChipActions{true, false};
}

namespace {
constexpr double padding = 16;
constexpr double leading = 40;
constexpr double titleGap = 12; // the leading part's 8 px and the tile's 4 px
constexpr double trailingWidth = 88;
constexpr double trailingGap = 8;

QRectF mirrored(const QRectF& rect, const QRectF& cell, bool rightToLeft) {
    if (!rightToLeft)
        return rect;
    // Reflects the rectangle about the cell's vertical centre line. In a cell from 0 to 400, a
    // rectangle from 16 to 56 moves to 344 to 384 and keeps its width.
    return QRectF(cell.left() + cell.right() - rect.right(), rect.top(), rect.width(), rect.height());
}
} // namespace

ProxyTileGeometry proxyTileGeometry(const QRectF& cell, bool rightToLeft, bool withSpeeds) {
    const double middle = cell.center().y();
    ProxyTileGeometry g;
    g.flag = QRectF(cell.left() + padding, middle - leading / 2, leading, leading);
    g.pin = QRectF(g.flag.left() - 3, g.flag.top() - 3, 16, 16);
    g.trailing = QRectF(cell.right() - padding - trailingWidth, cell.top(), trailingWidth, cell.height());
    const double textLeft = g.flag.right() + titleGap;
    // The fixed parts take 180 px of the cell width, so a 420 px cell leaves 240 px for text.
    // Narrower than 180 px, the width would turn negative, hence the clamp.
    const double textWidth = std::max(0.0, g.trailing.left() - trailingGap - textLeft);
    // Title and subtitle touch at middle + 1 and together span 42 px centred on the cell.
    g.title = QRectF(textLeft, middle - 21, textWidth, 22);
    g.subtitle = QRectF(textLeft, middle + 1, textWidth, 20);
    if (withSpeeds) {
        // 6 px beside, 2 px above and below the delay, then the chip.
        g.delay = QRectF(g.trailing.left(), middle - 24, trailingWidth, 24);
        g.chip = QRectF(g.trailing.left(), middle + 2, trailingWidth, 20);
    } else {
        g.delay = QRectF(g.trailing.left(), middle - 15, trailingWidth, 30);
    }
    // All parts are laid out left to right first and mirrored only here, since the text width
    // depends on the unmirrored trailing part. A null chip is skipped, because mirroring would
    // give it a position.
    for (QRectF* rect : {&g.flag, &g.pin, &g.title, &g.subtitle, &g.trailing, &g.delay, &g.chip})
        *rect = rect->isNull() ? *rect : mirrored(*rect, cell, rightToLeft);
    return g;
}

int proxyColumnsFor(int width) {
    // Integer division drops the partial column: 839 px gives one column and 840 px two. The lower
    // bound covers widths below 420, including 0.
    return std::max(1, width / proxyColumnWidth);
}
