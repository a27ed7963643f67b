/*
 * Checks that waitAtMost hands its waiter the outcome of the work or, at the limit, a
 * TimeoutError, without stopping the work. The work sleeps on a clock, sets a shared flag and then
 * answers or throws, so the flag tells whether it reached its end whatever the waiter got. Most
 * cases use a fake clock; one uses the system clock and spins the Qt event loop meanwhile.
 */
#include "async/delay.h"
#include "async/wait_at_most.h"
#include "fake_clock.h"
#include "task_probe.h"

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using platform::TimeoutError;

namespace {

using Waited = platform::Result<QString, TimeoutError>;

// Work that takes `duration`, then answers or throws, and records that it got to its end.
QCoro::Task<QString> work(platform::Clock& clock, std::chrono::milliseconds duration, bool fail,
                          std::shared_ptr<bool> finished) {
    const QString answer = QStringLiteral("answer after %1 ms").arg(duration.count());
    // With 0 ms the coroutine does not suspend, so it has already ended when waitAtMost receives
    // it.
    if (duration > 0ms)
        co_await platform::delay(clock, duration);
    *finished = true;
    if (fail)
        throw std::runtime_error("work failed");
    co_return answer;
}

struct WaitCase {
    std::string name;
    std::chrono::milliseconds workTakes;
    bool workFails;
    std::optional<Waited> expected; // none: the work's exception reaches the waiter
};

class WaitAtMostTest : public testing::TestWithParam<WaitCase> {};

TEST_P(WaitAtMostTest, theWaiterGetsTheOutcomeOrATimeoutAndTheWorkAlwaysRunsToItsEnd) {
    const WaitCase& c = GetParam();
    testsupport::FakeClock clock;
    const auto finished = std::make_shared<bool>(false);
    const auto probe = testsupport::probe(platform::waitAtMost(work(clock, c.workTakes, c.workFails, finished),
                                                               12s, clock));

    // Stops right at the limit: work of 3 s has ended by now, work of 20 s is still asleep.
    clock.advance(12s);
    ASSERT_TRUE(probe->done) << "the waiter never waits longer than the limit";
    if (c.expected) {
        EXPECT_FALSE(probe->exception);
        EXPECT_EQ(probe->value, c.expected);
    } else {
        EXPECT_THROW(std::rethrow_exception(probe->exception), std::runtime_error);
    }

    // An hour lets the 20 s work end as well. After that neither the work nor the limit may have
    // left a timer behind.
    clock.advance(1h);
    EXPECT_TRUE(*finished) << "running out of time must not cancel the work";
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// Work that fails at 20 s expects the timeout, not the exception: the waiter got its result at 12
// s, 8 s before the throw.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaitAtMostTest,
    testing::Values(
        WaitCase{"finishedBeforeTheWait", 0ms, false, Waited(QStringLiteral("answer after 0 ms"))},
        WaitCase{"inTime", 3s, false, Waited(QStringLiteral("answer after 3000 ms"))},
        WaitCase{"tooLate", 20s, false, Waited(std::unexpected(TimeoutError(12s)))},
        WaitCase{"failsInTime", 3s, true, std::nullopt},
        WaitCase{"failsTooLate", 20s, true, Waited(std::unexpected(TimeoutError(12s)))}),
    [](const testing::TestParamInfo<WaitCase>& param) { return param.param.name; });

TEST(WaitAtMost, aFinishedWaitCancelsItsTimer) {
    testsupport::FakeClock clock;
    const auto finished = std::make_shared<bool>(false);
    const auto probe = testsupport::probe(platform::waitAtMost(work(clock, 1s, false, finished), 12s, clock));
    // The limit is still 11 s away, so a count of zero means the wait removed its timer instead of
    // letting it run out.
    clock.advance(1s);
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(WaitAtMost, timesOutOnTheRealClock) {
    const auto finished = std::make_shared<bool>(false);
    auto& clock = platform::Clock::system();
    // The work takes forty times the limit, which leaves room for timers that fire late.
    const auto probe = testsupport::probe(platform::waitAtMost(work(clock, 200ms, false, finished), 5ms, clock));
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe->done; }, 5000));
    EXPECT_EQ(probe->value, Waited(std::unexpected(TimeoutError(5ms))));
    // Waits for the work as well, so it is seen to end after the timeout and is not left suspended
    // when the test returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return *finished; }, 5000));
}

} // namespace
