/*
 * Checks what a proxy tile shows and where, using the pure functions behind the painting, so no
 * widget is needed. An outbound's status, delay and speeds are turned into a look for the delay
 * area, into colours and figures, and into the actions offered by the speed chip. Further tests
 * place these parts in a cell and work out the limits and data volume of a speed test over many
 * outbounds. Many inputs sit directly on either side of a threshold, so a shifted comparison fails
 * here.
 */
#include "features/proxy/model/proxy_tile_look.h"
#include "features/proxy/model/speed_test_plan.h"
#include "features/proxy/model/upload_test_bytes.h"

#include <gtest/gtest.h>

namespace {

kcore::OutboundInfo tileOutbound(int delay, kcore::Status status = kcore::READY, bool resting = false) {
    kcore::OutboundInfo info;
    info.set_tag("p");
    info.set_url_test_delay(delay);
    info.set_status(status);
    info.set_resting(resting);
    return info;
}

TEST(ProxyTileLook, delayAreaFollowsTheRowStateAndStyle) {
    using Kind = PingLook::Kind;
    // Delays of 299, 300 and 800 light three, two and one strips, so each bound belongs to the
    // slower step. The resting row has the status CONNECTING on purpose: resting is expected to
    // win over the status. Reconnecting without a delay differs by style, empty for number and
    // loading for signal.
    const struct {
        kcore::OutboundInfo info;
        ProxyPingStyle style;
        Kind kind;
        int lit;
    } cases[] = {
        {tileOutbound(299), ProxyPingStyle::signal, Kind::signal, 3},
        {tileOutbound(300), ProxyPingStyle::signal, Kind::signal, 2},
        {tileOutbound(800), ProxyPingStyle::signal, Kind::signal, 1},
        {tileOutbound(120), ProxyPingStyle::number, Kind::number, 0},
        {tileOutbound(65000), ProxyPingStyle::number, Kind::cross, 0},
        {tileOutbound(0), ProxyPingStyle::number, Kind::loading, 0},
        {tileOutbound(120, kcore::FAILED), ProxyPingStyle::number, Kind::failedText, 0},
        {tileOutbound(120, kcore::SEARCHING), ProxyPingStyle::signal, Kind::searching, 0},
        {tileOutbound(120, kcore::CONNECTING, true), ProxyPingStyle::number, Kind::resting, 0},
        {tileOutbound(0, kcore::RECONNECTING), ProxyPingStyle::number, Kind::empty, 0},
        {tileOutbound(0, kcore::RECONNECTING), ProxyPingStyle::signal, Kind::loading, 0},
    };
    for (const auto& each : cases) {
        const auto look = pingLookOf(each.info, each.style, false, true);
        EXPECT_EQ(look.kind, each.kind) << each.info.url_test_delay() << " status " << each.info.status();
        EXPECT_EQ(look.litStrips, each.lit) << each.info.url_test_delay();
    }
    // A running ping hides the known delay of 120, and a delay area that is switched off stays
    // empty even for a ready outbound.
    EXPECT_EQ(pingLookOf(tileOutbound(120), ProxyPingStyle::number, true, true).kind, Kind::loading) << "pinging";
    EXPECT_EQ(pingLookOf(tileOutbound(120), ProxyPingStyle::number, false, false).kind, Kind::empty) << "no delay";
    EXPECT_TRUE(pingLookOf(tileOutbound(0, kcore::RECONNECTING), ProxyPingStyle::signal, false, true).syncBadge);
}

TEST(ProxyTileLook, aRestingRowShowsItsRememberedDelayFaded) {
    auto info = tileOutbound(65535, kcore::READY, true);
    // The tested delay of 65535 is no usable figure, so a resting row falls back on sort_delay.
    // Once that is 0 too, there is nothing to remember and the cross takes its place.
    info.set_sort_delay(120);
    auto look = pingLookOf(info, ProxyPingStyle::number, false, true);
    EXPECT_EQ(look.number, 120);
    EXPECT_DOUBLE_EQ(look.opacity, 0.55);
    info.set_sort_delay(0);
    look = pingLookOf(info, ProxyPingStyle::number, false, true);
    EXPECT_EQ(look.number, 0);
    EXPECT_TRUE(look.restingCross);
}

TEST(ProxyTileLook, coloursAndSpeedFigures) {
    EXPECT_EQ(delayColor(799, true), QColor::fromRgba(0xFF8BC34A));
    EXPECT_EQ(delayColor(800, false), QColor::fromRgba(0xFFFF6E40));
    EXPECT_EQ(delayColor(1500, false), QColor::fromRgba(0xFFF44336));
    // Speeds come in as bytes per second: 125000 × 8 is one million bits, hence 1.0. Decimals
    // shrink as the figure grows, from 0.500 over 1.0 to 10.
    EXPECT_EQ(formatMbps(125000), "1.0");
    EXPECT_EQ(formatMbps(1250000), "10");
    EXPECT_EQ(formatMbps(62500), "0.500");
    EXPECT_EQ(uploadSpeedColor(1250000, false), QColor::fromRgba(0xFF4CAF50));
    EXPECT_EQ(uploadSpeedColor(250000, true), QColor::fromRgba(0xFFFF9800));
    EXPECT_EQ(uploadSpeedColor(249999, true), QColor::fromRgba(0xFFFF5252));
    // Sizes are in units of 1048576 bytes and held between 1 and 50: 0 is raised to one unit, and
    // 51 gives the same 52428800 as 50.
    EXPECT_EQ(uploadTestBytes(0), 1048576);
    EXPECT_EQ(uploadTestBytes(50), 52428800);
    EXPECT_EQ(uploadTestBytes(51), 52428800);
}

TEST(ProxyTileLook, speedChipAndItsGestures) {
    auto info = tileOutbound(120);
    EXPECT_TRUE(speedChipOf(info).neither);
    EXPECT_EQ(chipTapActions(info), (ChipActions{false, true}));
    EXPECT_EQ(chipLongPressActions(info), (ChipActions{true, false}));
    // A speed of -1 marks a failed test, which is different from one that was not run.
    info.set_upload_speed(-1);
    info.set_download_speed(-1);
    EXPECT_TRUE(speedChipOf(info).bothFailed);
    EXPECT_FALSE(speedChipOf(info).both);
    auto failedPing = tileOutbound(65535);
    failedPing.set_upload_speed(-1);
    failedPing.set_download_speed(-1);
    EXPECT_FALSE(speedsShown(failedPing)) << "a ping-failed row with both speeds failed shows no chip";
    info.set_upload_speed(1000);
    info.set_download_speed(2000);
    EXPECT_TRUE(speedChipOf(info).both);
    EXPECT_EQ(chipTapActions(info), (ChipActions{true, true}));
    // A direction already under test is taken out of both gestures. With the download running, a
    // tap keeps just the upload and a long press has nothing left to start; once the upload runs
    // too, a tap does nothing either.
    info.set_download_testing(true);
    EXPECT_EQ(chipTapActions(info), (ChipActions{false, true}));
    EXPECT_EQ(chipLongPressActions(info), ChipActions{});
    info.set_upload_testing(true);
    EXPECT_EQ(chipTapActions(info), ChipActions{});
}

TEST(ProxyTileGeometry, partsSitInTheCellAndMirrorRightToLeft) {
    const QRectF cell(0, 0, 420, 72);
    const auto g = proxyTileGeometry(cell, false, false);
    EXPECT_EQ(g.flag, QRectF(16, 16, 40, 40));
    EXPECT_EQ(g.trailing, QRectF(316, 0, 88, 72));
    EXPECT_EQ(g.title.left(), 68);
    EXPECT_EQ(g.title.right(), 308);
    // Without a chip the delay is centred: (72 - 30) / 2 = 21. With one, it shrinks to 24 high and
    // moves up to 12, and the chip follows 2 below its end at 36.
    EXPECT_EQ(g.delay, QRectF(316, 21, 88, 30));
    EXPECT_TRUE(g.chip.isNull());
    const auto speeds = proxyTileGeometry(cell, false, true);
    EXPECT_EQ(speeds.delay, QRectF(316, 12, 88, 24));
    EXPECT_EQ(speeds.chip, QRectF(316, 38, 88, 20));
    const auto rtl = proxyTileGeometry(cell, true, false);
    // Mirrored within the cell width: 420 - 16 - 40 = 364 for the flag, and 420 - 316 - 88 = 16
    // for the delay.
    EXPECT_EQ(rtl.flag, QRectF(364, 16, 40, 40));
    EXPECT_EQ(rtl.delay, QRectF(16, 21, 88, 30));
    // One column per full 420 of width, with at least one, so a width of 100 still gets a column.
    EXPECT_EQ(proxyColumnsFor(839), 1);
    EXPECT_EQ(proxyColumnsFor(840), 2);
    EXPECT_EQ(proxyColumnsFor(1260), 3);
    EXPECT_EQ(proxyColumnsFor(100), 1);
}

TEST(SpeedTestPlan, choicesAndTotals) {
    SpeedTestPlan plan;
    plan.shownCount = 3;
    plan.offerLimit = true;
    EXPECT_TRUE(plan.limitChoices().isEmpty()) << "no limit below 3";
    // An effective limit of 0 means that all shown outbounds are tested, here three with 1 MB
    // each.
    EXPECT_EQ(plan.effectiveLimit(), 0);
    EXPECT_EQ(plan.totalMb(), 3);
    plan.shownCount = 1;
    EXPECT_FALSE(plan.showsLimit());
    plan.shownCount = 37;
    EXPECT_EQ(plan.effectiveLimit(), 20);
    EXPECT_EQ(plan.limitChoices(), (QList<qint64>{5, 10, 20}));
    plan = SpeedTestPlan();
    plan.shownCount = 30;
    plan.chosenCount = 12;
    plan.target = SpeedTestTarget::chosen;
    EXPECT_EQ(plan.tested(), 12);
    plan = SpeedTestPlan();
    plan.shownCount = 10;
    plan.direction = SpeedTestDirection::both;
    plan.size = 50;
    // 10 outbounds × 2 directions × 50 MB make 1000.
    EXPECT_EQ(plan.totalMb(), 1000);
    EXPECT_EQ(plan.amountText(), "≈ 1000 MB");
    EXPECT_TRUE(plan.large());
    plan.shownCount = 25;
    // 25 × 2 × 50 is 2500 MB, and divided by 1024 that rounds to 2.4.
    EXPECT_EQ(plan.amountText(), "≈ 2.4 GB");
    // A size outside the usual choices is sorted in among them, so the current value can still be
    // shown as selected.
    plan.size = 7;
    EXPECT_EQ(plan.sizeChoices(), (QList<qint64>{1, 5, 7, 10, 50}));
}

} // namespace
