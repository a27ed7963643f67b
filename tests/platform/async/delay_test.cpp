/*
 * Awaits a delay in a small coroutine, first on a hand-driven clock to check the exact moment,
 * then on the system clock.
 */
#include "async/delay.h"
#include "fake_clock.h"
#include "task_probe.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// The clock is held by reference across the suspension and must outlive the task.
QCoro::Task<int> sleepThenAnswer(platform::Clock& clock, std::chrono::milliseconds duration) {
    co_await platform::delay(clock, duration);
    co_return 42;
}
} // namespace

TEST(Delay, resumesWhenTheClockReachesTheDuration) {
    testsupport::FakeClock clock;
    const auto probe = testsupport::probe(sleepThenAnswer(clock, 2s));
    // One millisecond short of 2 s, so the task must still be waiting.
    clock.advance(1999ms);
    EXPECT_FALSE(probe->done);
    clock.advance(1ms);
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->value, 42);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(Delay, runsOnTheRealClockThroughTheEventLoop) {
    const auto probe = testsupport::probe(sleepThenAnswer(platform::Clock::system(), 5ms));
    // The event loop has not run yet, so the task cannot have resumed even if 5 ms have passed.
    EXPECT_FALSE(probe->done);
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe->done; }, 5000));
    EXPECT_EQ(probe->value, 42);
}
