/*
 * Compares the geometry and timing functions of the animated chain icons with hand-worked values
 * at chosen angles, phases and times. They are plain functions of their argument here, so no
 * widget or running clock is needed.
 */
#include "features/chain/model/chain_icon_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace chain_icons;
constexpr double pi = std::numbers::pi;

TEST(ChainIcons, theOrbitIsATiltedEllipseAndTheCometFadesAlongItsTail) {
    EXPECT_NEAR(orbitPoint(0).x(), 10 * std::cos(-0.22), 1e-12);
    EXPECT_NEAR(orbitPoint(0).y(), 10 * std::sin(-0.22), 1e-12);
    // A quarter turn leaves only the short radius of 3.5, tilted by -0.22: 3.5 * sin 0.22 =
    // 0.763804 across and 3.5 * cos 0.22 = 3.415641 down.
    EXPECT_NEAR(orbitPoint(pi / 2).x(), 0.763804, 1e-6);
    EXPECT_NEAR(orbitPoint(pi / 2).y(), 3.415641, 1e-6);
    EXPECT_NEAR(orbitSegmentOpacity(1), 0.22, 1e-12);
    EXPECT_NEAR(orbitSegmentOpacity(-1), 0.45 * 0.22, 1e-12);

    const auto dots = cometDots(0.25);
    const auto& head = dots.back();
    EXPECT_NEAR(head.angle, pi / 2, 1e-12);
    EXPECT_NEAR(head.radius, 1.6, 1e-12);
    EXPECT_NEAR(head.opacity, 0.8, 1e-12);
    EXPECT_TRUE(head.front);
    const auto& tail = dots.front();
    EXPECT_NEAR(tail.angle, pi / 2 - 0.6, 1e-12);
    // The tail is 0.6 rad behind the head, so the sine of its angle is cos 0.6 and the radius
    // comes to about 0.3825.
    EXPECT_NEAR(tail.radius, 0.3 * 1.3 * (0.78 + 0.22 * (std::cos(0.6) + 1) / 2), 1e-12);
    EXPECT_NEAR(tail.opacity, 0, 1e-12);
    // At phase 0.75 the head passes behind the shield.
    EXPECT_FALSE(cometDots(0.75).back().front);
}

TEST(ChainIcons, theDoorKnocksOpensAndCloses) {
    EXPECT_EQ(doorOpening(0.5), 0);
    // A knock moves the door only slightly, here to about 0.061 of its full opening.
    EXPECT_NEAR(doorOpening(0.9), 0.1 * std::exp(-0.5), 1e-12);
    EXPECT_NEAR(doorOpening(2.8), 0.5, 1e-12);
    EXPECT_NEAR(doorOpening(4.0), 1, 1e-12);
    EXPECT_NEAR(doorOpening(5.85), 0.5, 1e-12);
    EXPECT_NEAR(doorOpening(6.5), 0, 1e-12);
}

TEST(ChainIcons, travellersArriveBounceWaitAndLeaveThroughTheDoor) {
    auto at = travellersAt(0);
    EXPECT_NEAR(at[0].x, -2, 1e-12);
    EXPECT_EQ(at[0].opacity, 0) << "not drawn yet";
    at = travellersAt(0.8);
    EXPECT_NEAR(at[0].x, 9.9, 1e-12) << "it hits the closed door";
    EXPECT_NEAR(at[0].squash, 0.65, 1e-12);
    EXPECT_NEAR(at[0].width(), 2.4 * 0.65, 1e-12);
    // The squash keeps the right edge in place: the centre 11.52 plus half the width of 1.56 gives
    // 12.3, the same as 9.9 + 2.4 unsquashed.
    EXPECT_NEAR(at[0].centre().x(), 9.9 + 1.2 * 1.35, 1e-12);
    at = travellersAt(2.5);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(at[i].x, travellerBases[i], 0.01) << i;
        EXPECT_NEAR(at[i].opacity, 1, 1e-12) << i;
    }
    at = travellersAt(4.0);
    EXPECT_NEAR(at[0].x, 25, 0.01);
    EXPECT_NEAR(at[0].opacity, 0, 1e-9) << "gone through the door";
    EXPECT_LT(at[2].x, 25) << "the third leaves 0.6 s after the first";
}

} // namespace
