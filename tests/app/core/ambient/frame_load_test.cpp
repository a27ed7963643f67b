#include "core/ambient/frame_load.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

constexpr qint64 ms = 1000;

// Frames of one cost, 50 ms apart from `startUs`.
struct FrameFeed {
    FrameLoad& load;
    qint64 nowUs = 0;
    void frame(double costMs) {
        nowUs += 50 * ms;
        const auto cost = static_cast<qint64>(costMs * ms);
        load.onTimings({FrameTiming{nowUs - cost, nowUs, nowUs - cost, nowUs}});
    }
    void frames(double costMs, qint64 forUs) {
        const qint64 end = nowUs + forUs;
        while (nowUs < end)
            frame(costMs);
    }
};

// Two 35 ms frames: over 19.8 at level 0 and over 30 at level 1, not over 39.6 at level 2.
void toLevelTwo(FrameFeed& feed) {
    feed.frame(35);
    feed.frame(35);
}

std::optional<std::chrono::microseconds> noCpu() {
    return std::nullopt;
}

TEST(FrameLoad, aSmoothedCostSlowsOneStepAtOnceOnlyOverItsLevelsThreshold) {
    // A first frame of 25 ms sets the smoothed cost to 25: over 19.8 at level 0, not over 30 at level 1.
    FrameLoad load(noCpu);
    load.watch();
    FrameFeed feed{load};
    feed.frame(25);
    EXPECT_EQ(load.level(), 1);
    EXPECT_DOUBLE_EQ(load.frameMs(), 25);
    feed.frame(25);
    EXPECT_EQ(load.level(), 1);
}

TEST(FrameLoad, cheapFramesForThreeSecondsSpeedUpAndASpikeRestartsTheWait) {
    FrameLoad load(noCpu);
    load.watch();
    FrameFeed feed{load};
    toLevelTwo(feed);
    ASSERT_EQ(load.level(), 2);
    // Bring the average below 15 ms (the threshold towards level 1) with 5 ms frames.
    while (load.frameMs() >= 15)
        feed.frame(5);
    ASSERT_EQ(load.level(), 2);
    // Settle the average to 5 ms: the last few frames above already count towards the 3 s.
    feed.frames(5, 1'000 * ms);
    ASSERT_EQ(load.level(), 2);
    ASSERT_NEAR(load.frameMs(), 5, 0.5);

    // A 72 ms frame lifts the smoothed cost to about 15.05 and restarts the wait.
    const qint64 beforeSpike = feed.nowUs;
    feed.frame(72);
    EXPECT_GT(load.frameMs(), 15);
    feed.frames(5, 2'900 * ms);
    EXPECT_EQ(load.level(), 2) << "the wait restarted at the spike";
    feed.frames(5, 400 * ms);
    EXPECT_EQ(load.level(), 1) << "3 s of cheap frames after the spike";
    EXPECT_GT(feed.nowUs - beforeSpike, 3'000 * ms);
}

TEST(FrameLoad, aSixteenMillisecondFrameDoesNotRestartTheWait) {
    FrameLoad load(noCpu);
    load.watch();
    FrameFeed feed{load};
    toLevelTwo(feed);
    while (load.frameMs() >= 15)
        feed.frame(5);
    // The wait began with the frame that brought the cost under 15 ms.
    const qint64 cheapSince = feed.nowUs;
    feed.frames(5, 1'000 * ms);
    feed.frame(16);
    EXPECT_LT(load.frameMs(), 15);
    while (load.level() == 2)
        feed.frame(5);
    EXPECT_EQ(feed.nowUs - cheapSince, 3'000 * ms);
}

TEST(FrameLoad, cpuNeedsTwoBusyWindowsAndAnUnreadableCpuLeavesItAtZero) {
    std::deque<qint64> readingsUs{0, 20'000 * ms, 40'000 * ms, 60'000 * ms};
    FrameLoad load([&]() -> std::optional<std::chrono::microseconds> {
        const auto next = readingsUs.front();
        readingsUs.pop_front();
        return std::chrono::microseconds(next);
    });
    load.watch();
    FrameFeed feed{load};
    // 1 ms frames, 20 frames a second: 20 s of CPU per 2 s window is 500 ms per frame.
    feed.frames(1, 2'050 * ms);
    EXPECT_EQ(load.cpuMs(), 0) << "the first window only sets the last value";
    EXPECT_EQ(load.level(), 0);
    feed.frames(1, 2'000 * ms);
    EXPECT_GT(load.cpuMs(), 6.6);
    EXPECT_EQ(load.level(), 1);

    FrameLoad blind(noCpu);
    blind.watch();
    FrameFeed blindFeed{blind};
    blindFeed.frames(1, 10'000 * ms);
    EXPECT_EQ(blind.cpuMs(), 0);
    EXPECT_EQ(blind.level(), 0);
}

TEST(FrameLoad, unwatchedReportsAreIgnoredAndTheLevelSurvivesAPause) {
    FrameLoad load(noCpu);
    FrameFeed feed{load};
    feed.frame(200);
    EXPECT_EQ(load.level(), 0);
    load.watch();
    feed.frame(200);
    EXPECT_EQ(load.level(), 1);
    load.unwatch();
    load.watch();
    EXPECT_EQ(load.level(), 1);
    EXPECT_EQ(load.interval(), std::chrono::milliseconds(50));
}

TEST(FrameLoad, paintsBetweenTwoFlushesMakeOneFrame) {
    FrameLoad load(noCpu);
    load.watch();
    load.recordPaint(1'000, 11'000);
    load.recordPaint(12'000, 27'000);
    load.flushFrame();
    EXPECT_DOUBLE_EQ(load.frameMs(), 25);
    EXPECT_EQ(load.level(), 1);
    load.flushFrame();
    EXPECT_DOUBLE_EQ(load.frameMs(), 25) << "nothing painted, no frame";
}

} // namespace
