/*
 * Checks that a hand-driven clock fires its timers by due time, whatever the order in which they
 * were scheduled.
 */
#include "fake_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(FakeClock, firesDueCallbacksInOrderAndSkipsCancelledOnes) {
    testsupport::FakeClock clock;
    QStringList fired;
    auto late = clock.schedule(10s, [&] { fired << QStringLiteral("late"); });
    auto early = clock.schedule(1s, [&] { fired << QStringLiteral("early"); });
    auto cancelled = clock.schedule(2s, [&] { fired << QStringLiteral("cancelled"); });
    // Dropping the handle cancels the timer, so handles of wanted timers must be kept.
    cancelled.reset();

    clock.advance(5s);
    EXPECT_EQ(fired, QStringList{QStringLiteral("early")});
    // Now at 10 s in total; a timer due exactly then fires.
    clock.advance(5s);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("early"), QStringLiteral("late")}));
    EXPECT_EQ(clock.pendingTimers(), 0);
}
