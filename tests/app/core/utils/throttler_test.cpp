#include "core/utils/throttler.h"
#include "fake_clock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(Throttler, RunsOncePerIntervalCountingFromTheEndOfTheLastRun) {
    testsupport::FakeClock clock;
    Throttler throttler(clock);
    int runs = 0;
    const auto action = [&] { ++runs; };

    throttler.call(action);
    throttler.call(action);
    EXPECT_EQ(runs, 1);

    clock.advance(1000ms); // exactly one interval: still skipped
    throttler.call(action);
    EXPECT_EQ(runs, 1);

    clock.advance(1ms);
    throttler.call(action);
    EXPECT_EQ(runs, 2);

    // A slow action: the interval starts when it ends.
    clock.advance(2000ms);
    throttler.call([&] {
        ++runs;
        clock.advance(5000ms);
    });
    clock.advance(900ms);
    throttler.call(action);
    EXPECT_EQ(runs, 3);
}

} // namespace
