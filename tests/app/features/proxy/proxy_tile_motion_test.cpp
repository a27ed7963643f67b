/*
 * Pins the tile animations down as plain functions of time, so they can be checked without a
 * window or a running timer. The first tests sample the curves at chosen moments and compare
 * scales, opacities and offsets. The last one covers the decisions instead: which parts of a tile
 * keep looping in a given state, and which one-off animations a change from one outbound state to
 * the next starts.
 */
#include "features/proxy/model/proxy_tile_motion.h"

#include <gtest/gtest.h>

using namespace tile_motion;

namespace {

// A non-empty ip fills in the country as well; otherwise ipinfo is not touched, which stands for
// an outbound whose address is still unknown.
kcore::OutboundInfo row(int delay, kcore::Status status = kcore::READY, const char* ip = "") {
    kcore::OutboundInfo info;
    info.set_tag("p");
    info.set_url_test_delay(delay);
    info.set_status(status);
    if (*ip) {
        info.mutable_ipinfo()->set_ip(ip);
        info.mutable_ipinfo()->set_country_code("DE");
    }
    return info;
}

TEST(ProxyTileMotion, theLoadingLogoLightsItsStripsInTurnAndPutsThemOut) {
    const struct {
        double phase;
        double strips[3];
    } frames[] = {
        {0.0, {0.25, 0.25, 0.25}},     // the still frame
        {0.22, {0.9, 0.3621, 0.25}},   // the first strip is lit, the second is rising
        {0.5, {0.9, 0.9, 0.8484}},     // all lit, the third nearly
        {0.76, {0.25, 0.7776, 0.9}},   // the first went out, the second is going
        {0.99, {0.25, 0.25, 0.25}},    // all out again before the loop starts over
    };
    // The expected values are rounded to four decimals, hence the tolerance of a thousandth.
    for (const auto& frame : frames) {
        for (int strip = 0; strip < 3; ++strip)
            EXPECT_NEAR(loadingStripAlpha(frame.phase, strip), frame.strips[strip], 1e-3)
                << "phase " << frame.phase << " strip " << strip;
    }
    // 4.2 s is one and a half loops, and only the half that is left over counts as phase.
    EXPECT_NEAR(phaseAt(4.2, logoPeriod), 0.5, 1e-9) << "2.8 s loop";
}

TEST(ProxyTileMotion, popInCrossFadeAndFlagArrivalFollowTheirCurves) {
    EXPECT_EQ(popDurationMs(ProxyRowState::ready), 450);
    EXPECT_EQ(popDurationMs(ProxyRowState::pingFailed), 350);
    EXPECT_EQ(popDurationMs(ProxyRowState::failed), 400);
    // No value means no pop at all, which differs from a pop of zero length.
    EXPECT_EQ(popDurationMs(ProxyRowState::connecting), std::nullopt);
    EXPECT_EQ(popAt(0, 450), (Pop{0.5, 0}));
    // The fade has its own length, shorter than the 450 ms pop: 100 of 200 ms gives one half.
    EXPECT_NEAR(popAt(100, 450).opacity, 0.5, 1e-9) << "fades in over 200 ms";
    // Halfway through, the curve has reached about 1.088 of its path. From a starting scale of 0.5
    // that gives 0.5 + 0.5 × 1.088, about 1.044, so the tile is briefly larger than its final
    // size.
    EXPECT_NEAR(popAt(225, 450).scale, 1.0439, 1e-3) << "ease-out-back overshoots";
    EXPECT_EQ(popAt(450, 450), (Pop{1, 1}));
    EXPECT_DOUBLE_EQ(fadeIn(125, delaySwitchMs), 0.5);
    // Time past the end stays at full opacity, so a late frame does no harm.
    EXPECT_DOUBLE_EQ(fadeIn(400, delaySwitchMs), 1);

    const auto start = arrivalAt(0);
    EXPECT_DOUBLE_EQ(start.ringScale, 1);
    EXPECT_DOUBLE_EQ(start.ringOpacity, 1);
    EXPECT_NEAR(start.flagScale, 0.4, 1e-9);
    EXPECT_DOUBLE_EQ(start.flagOpacity, 0);
    EXPECT_FALSE(start.done);
    // Halfway through 700 ms a linear ring would be at 1 + 0.7 / 2 = 1.35. Its opacity does run
    // linearly, while the flag is already fully opaque.
    const auto middle = arrivalAt(350);
    EXPECT_GT(middle.ringScale, 1.35) << "ease-out runs ahead of linear";
    EXPECT_DOUBLE_EQ(middle.ringOpacity, 0.5);
    EXPECT_DOUBLE_EQ(middle.flagOpacity, 1);
    const auto end = arrivalAt(700);
    EXPECT_NEAR(end.ringScale, 1.7, 1e-9);
    EXPECT_DOUBLE_EQ(end.ringOpacity, 0);
    EXPECT_NEAR(end.flagScale, 1, 1e-9);
    EXPECT_TRUE(end.done);
}

TEST(ProxyTileMotion, loopsTurnOrbitShimmerAndBreathe) {
    EXPECT_DOUBLE_EQ(badgeAngle(0), 0);
    EXPECT_DOUBLE_EQ(badgeAngle(0.25), -90) << "anticlockwise once a second";
    EXPECT_NEAR(searchingOffset(0).x(), 2.5, 1e-9);
    // The offset circles with radius 2.5, so after a quarter turn the whole distance has passed
    // from x to y.
    EXPECT_NEAR(searchingOffset(0.35).x(), 0, 1e-9) << "a quarter of 1.4 s";
    EXPECT_NEAR(searchingOffset(0.35).y(), 2.5, 1e-9);
    EXPECT_NEAR(shimmerCentre(0), -0.3, 1e-9) << "the band starts outside the box";
    EXPECT_NEAR(shimmerCentre(0.65), 0.5, 1e-9);
    EXPECT_NEAR(breathingOpacity(0), 0.55, 1e-9);
    EXPECT_NEAR(breathingOpacity(0.9), 1.0, 1e-9) << "the middle of the 1.8 s cycle";
    EXPECT_NEAR(easeInOut(0.5), 0.5, 1e-6);
    EXPECT_NEAR(easeOut(1), 1, 1e-9);
}

TEST(ProxyTileMotion, whatLoopsAndWhatAChangeStarts) {
    // The two flags stand for a row that is not being pinged and whose delay is shown.
    const auto loops = [](const kcore::OutboundInfo& info, ProxyPingStyle style) {
        return loopsOf(pingLookOf(info, style, false, true), flagLookOf(info, style), OutboundInfoCard::rowState(info));
    };
    EXPECT_EQ(loops(row(0), ProxyPingStyle::number), (Loops{true, true})) << "untested: logo and bone";
    EXPECT_EQ(loops(row(120, kcore::READY, "1.2.3.4"), ProxyPingStyle::signal), (Loops{false, false}));
    EXPECT_EQ(loops(row(0, kcore::SEARCHING), ProxyPingStyle::number), (Loops{true, true}));
    // The number style leaves the delay area empty while reconnecting, so nothing loops there and
    // the flag side carries the motion.
    EXPECT_EQ(loops(row(0, kcore::RECONNECTING, "1.2.3.4"), ProxyPingStyle::number), (Loops{false, true}))
        << "the number style's flag badge spins";
    EXPECT_EQ(loops(row(65000), ProxyPingStyle::number), (Loops{false, false})) << "ping failed stands";

    const auto ready = row(120, kcore::READY, "1.2.3.4");
    // Going from untested without an address to ready with one sets off all the effects at once;
    // the later steps take them away one at a time.
    auto change = changeOf(row(0), ready, ProxyPingStyle::number);
    EXPECT_TRUE(change.switchDelay);
    EXPECT_EQ(change.popMs, 450);
    EXPECT_TRUE(change.switchFlag) << "bone to flag";
    EXPECT_TRUE(change.arrive) << "the address arrived";
    change = changeOf(ready, row(130, kcore::READY, "1.2.3.4"), ProxyPingStyle::number);
    EXPECT_FALSE(change.any()) << "a new figure in the same state just shows";
    // The address is the same before and after, so the flag must not arrive a second time.
    change = changeOf(ready, row(120, kcore::FAILED, "1.2.3.4"), ProxyPingStyle::number);
    EXPECT_TRUE(change.switchDelay);
    EXPECT_EQ(change.popMs, 400);
    EXPECT_FALSE(change.arrive);
    change = changeOf(ready, row(0, kcore::CONNECTING, "1.2.3.4"), ProxyPingStyle::number);
    EXPECT_TRUE(change.switchDelay);
    EXPECT_EQ(change.popMs, std::nullopt) << "waiting looks never pop";
}

} // namespace
