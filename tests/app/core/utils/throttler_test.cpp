#include "core/utils/throttler.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class ThrottlerTest : public ::testing::Test {
protected:
    std::chrono::microseconds now{1'767'225'600'000'000};
    Throttler throttler{[this] { return now; }};
    int runs = 0;
    std::function<void()> action = [this] { ++runs; };
};

TEST_F(ThrottlerTest, RunsOncePerIntervalCountingFromTheEndOfTheLastRun) {
    throttler.call(action);
    throttler.call(action);
    EXPECT_EQ(runs, 1);

    now += 1000ms; // exactly one interval: still skipped
    throttler.call(action);
    EXPECT_EQ(runs, 1);

    now += 1ms;
    throttler.call(action);
    EXPECT_EQ(runs, 2);

    // A slow action: the interval starts when it ends.
    now += 2000ms;
    throttler.call([&] {
        ++runs;
        now += 5000ms;
    });
    now += 900ms;
    throttler.call(action);
    EXPECT_EQ(runs, 3);
}

TEST_F(ThrottlerTest, MeasuresInMicroseconds) {
    throttler.call(action);
    now += 1'000'000us;
    throttler.call(action);
    EXPECT_EQ(runs, 1);
    now += 1us; // 1,000,001 µs after the last run
    throttler.call(action);
    EXPECT_EQ(runs, 2);
}

TEST(Throttler, SystemTimeHasMicroseconds) {
    // A hundred reads are not all whole milliseconds.
    bool sawSubMillisecond = false;
    for (int i = 0; i < 100 && !sawSubMillisecond; ++i)
        sawSubMillisecond = Throttler::systemTime().count() % 1000 != 0;
    EXPECT_TRUE(sawSubMillisecond);
}

} // namespace
