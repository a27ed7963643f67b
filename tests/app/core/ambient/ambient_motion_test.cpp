/*
 * Drives the ambient pieces directly, without widgets, on a fake clock. Motion needs permission
 * and a recent wake, while the app counts as seen depending on its lifecycle state and its window.
 * The ticker joins these with the load level: it runs for its subscribers only while the app is
 * seen, at an interval the level selects. Checking for zero pending timers proves that stopping
 * leaves nothing scheduled on the clock.
 */
#include "core/ambient/ambient.h"
#include "fake_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The ambient pieces on a fake clock whose stopwatch is the fake time.
struct AmbientRig {
    testsupport::FakeClock clock;
    // Member order matters here: this reads the clock above it, and the stopwatch lambda below
    // uses both.
    const qint64 startMs = clock.now().toMSecsSinceEpoch();
    Ambient ambient{clock, [this] { return (clock.now().toMSecsSinceEpoch() - startMs) * 1000; },
                    [] { return std::optional<std::chrono::microseconds>(); }};
    AmbientMotion& motion = ambient.motion;
    bool moving() const { return ambient.motion.ambientMotion().value(); }
};

TEST(AmbientMotion, aWakeMovesForTenSecondsAndASecondWakeRestartsTheWindow) {
    AmbientRig rig;
    // A wake without permission has no effect; the later permission starts a window by itself.
    rig.motion.wakeAmbientMotion();
    EXPECT_FALSE(rig.moving()) << "not allowed yet";

    rig.motion.allowAmbientMotion(true);
    EXPECT_TRUE(rig.moving()) << "allowing wakes";
    rig.clock.advance(10s);
    EXPECT_FALSE(rig.moving());

    rig.motion.wakeAmbientMotion();
    rig.clock.advance(8s);
    rig.motion.wakeAmbientMotion();
    // The second wake came at 8 s, so its window ends at 18 s. At 17 s the first window would be
    // long over, which shows that it was replaced.
    rig.clock.advance(9s);
    EXPECT_TRUE(rig.moving()) << "17 s after the first wake";
    rig.clock.advance(1s);
    EXPECT_FALSE(rig.moving()) << "18 s after the first wake";
}

TEST(AmbientMotion, disallowingStopsAtOnceAndForgetsTheWakeTimer) {
    AmbientRig rig;
    rig.motion.allowAmbientMotion(true);
    rig.motion.allowAmbientMotion(false);
    EXPECT_FALSE(rig.moving());
    EXPECT_EQ(rig.clock.pendingTimers(), 0);
    // Allowing the same value twice does not wake again.
    rig.motion.allowAmbientMotion(false);
    EXPECT_FALSE(rig.moving());
}

TEST(AmbientMotion, seenFollowsTheLifecycleAndTheWindow) {
    AmbientRig rig;
    auto& seen = rig.motion.appSeen();
    EXPECT_TRUE(seen.value());
    struct Case {
        std::optional<AppLifecycleState> state;
        bool seen;
    };
    // The app starts as seen and each case flips the value, so a state that was ignored would fail
    // its check. No known state counts as seen.
    for (const auto& [state, expected] :
         {Case{AppLifecycleState::hidden, false}, Case{AppLifecycleState::inactive, true},
          Case{AppLifecycleState::paused, false}, Case{std::nullopt, true}, Case{AppLifecycleState::detached, false},
          Case{AppLifecycleState::resumed, true}}) {
        rig.motion.seeLifecycle(state);
        EXPECT_EQ(seen.value(), expected);
    }
    // True means the window is hidden. Inactive alone would count as seen, but it does not
    // override the hidden window; resumed does.
    rig.motion.seeWindow(true);
    EXPECT_FALSE(seen.value());
    rig.motion.seeLifecycle(AppLifecycleState::inactive);
    EXPECT_FALSE(seen.value()) << "the window is still hidden";
    rig.motion.seeLifecycle(AppLifecycleState::resumed);
    EXPECT_TRUE(seen.value()) << "resumed shows the window again";
}

TEST(AmbientClock, runsOnlyWhileSeenAndSubscribedAtTheLevelsInterval) {
    AmbientRig rig;
    auto& ticker = rig.ambient.ticker;
    int ticks = 0;
    EXPECT_EQ(ticker.interval(), std::nullopt);
    auto cancel = ticker.subscribe([&] { ++ticks; });
    EXPECT_EQ(ticker.interval(), 50ms);
    EXPECT_TRUE(rig.ambient.load.watched());
    rig.clock.advance(500ms);
    // 500 ms at one tick per 50 ms.
    EXPECT_EQ(ticks, 10);

    rig.motion.seeWindow(true);
    EXPECT_EQ(ticker.interval(), std::nullopt);
    EXPECT_EQ(rig.clock.pendingTimers(), 0);
    // Load is watched only while the ticker runs, so hiding the window ends both although the
    // subscription stays. Showing it again restarts the ticker without a new subscribe call.
    EXPECT_FALSE(rig.ambient.load.watched());
    rig.clock.advance(500ms);
    EXPECT_EQ(ticks, 10);

    rig.motion.seeWindow(false);
    EXPECT_EQ(ticker.interval(), 50ms);
    cancel();
    EXPECT_EQ(ticker.interval(), std::nullopt);
    EXPECT_EQ(rig.clock.pendingTimers(), 0);
}

TEST(AmbientClock, retimesOnEveryLevelChange) {
    AmbientRig rig;
    auto& ticker = rig.ambient.ticker;
    auto cancel = ticker.subscribe([] {});
    // One 200 ms frame per step: each is over the slower threshold of its level.
    const std::chrono::milliseconds expected[] = {50ms, 66ms, 100ms, 100ms};
    // The steps reach levels 1, 2, 3 and 3. Levels 0 and 1 share the 50 ms interval, and the last
    // step cannot go beyond level 3, so it stays at 100 ms.
    for (int step = 0; step < 4; ++step) {
        const qint64 at = (step + 1) * 1'000'000;
        rig.ambient.load.onTimings({FrameTiming{at - 200'000, at, at - 200'000, at}});
        EXPECT_EQ(ticker.interval(), expected[step]) << "after step " << step;
    }
    EXPECT_EQ(rig.ambient.load.level(), 3);
    cancel();
}

TEST(AmbientClock, aTickWorksOnACopySoSubscribingAndCancellingInsideItLeaveNoTimer) {
    AmbientRig rig;
    auto& ticker = rig.ambient.ticker;
    AmbientClock::Cancel inner;
    int innerTicks = 0;
    // Declared before the subscription so that the callback can capture it by reference and cancel
    // itself while it runs.
    AmbientClock::Cancel outer;
    outer = ticker.subscribe([&] {
        inner = ticker.subscribe([&] { ++innerTicks; });
        inner();
        outer();
    });
    rig.clock.advance(50ms);
    // A subscriber added during a tick is not called in that same tick.
    EXPECT_EQ(innerTicks, 0);
    EXPECT_EQ(ticker.interval(), std::nullopt);
    EXPECT_EQ(rig.clock.pendingTimers(), 0);
}

} // namespace
