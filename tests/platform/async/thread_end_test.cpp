#include "async/thread_end.h"
#include "fake_clock.h"
#include "task_probe.h"
#include "wait.h"

#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A thread that ends in time answers true; one still running at the limit answers false and, once it ends later,
// deletes itself all the same. Either way the waiter holds nothing of it.
TEST(StartAndAwaitEnd, AnswersWhetherTheThreadEndedInTimeAndTheThreadAlwaysGoes) {
    testsupport::FakeClock clock;
    QThread* quick = QThread::create([] {});
    QPointer<QThread> quickAlive(quick);
    auto inTime = testsupport::probe(platform::startAndAwaitEnd(quick, 60s, clock));
    ASSERT_TRUE(testsupport::waitUntil([&] { return inTime->done; }));
    EXPECT_EQ(inTime->value, true);
    EXPECT_TRUE(testsupport::waitUntil([&] { return quickAlive.isNull(); }));

    auto gate = std::make_shared<QSemaphore>();
    QThread* held = QThread::create([gate] { gate->acquire(); });
    QPointer<QThread> heldAlive(held);
    auto late = testsupport::probe(platform::startAndAwaitEnd(held, 100ms, clock));
    EXPECT_FALSE(late->done);
    clock.advance(100ms);
    ASSERT_TRUE(late->done);
    EXPECT_EQ(late->value, false);
    EXPECT_FALSE(heldAlive.isNull());
    gate->release();
    EXPECT_TRUE(testsupport::waitUntil([&] { return heldAlive.isNull(); }));
}

} // namespace
