/*
 * Checks that work given to offThread runs on another thread while its result or exception comes
 * back to the coroutine awaiting it. The tests use waitUntil because the work ends at a moment
 * they do not control.
 */
#include "async/off_thread.h"
#include "task_probe.h"
#include "wait.h"

#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Where the work ran and where the awaiting coroutine went on.
struct Threads {
    QThread* work = nullptr;
    QThread* resumed = nullptr;
};

QCoro::Task<int> sumOffThread(std::shared_ptr<Threads> threads) {
    // Made before the await: temporaries inside an awaited call are not safe with this compiler.
    auto running = platform::offThread([threads] {
        threads->work = QThread::currentThread();
        return 40 + 2;
    });
    const int sum = co_await running;
    threads->resumed = QThread::currentThread();
    co_return sum;
}

TEST(OffThreadTest, runsTheWorkOnAPoolThreadAndResumesOnTheAwaitingThread) {
    // Shared by the test, the coroutine and the work on the other thread, so the record lives
    // until the last of them lets go of it.
    auto threads = std::make_shared<Threads>();
    auto probe = testsupport::probe(sumOffThread(threads));
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    EXPECT_EQ(probe->value, 42);
    EXPECT_NE(threads->work, QThread::currentThread());
    EXPECT_EQ(threads->resumed, QThread::currentThread());
}

TEST(OffThreadTest, whatTheWorkThrowsReachesTheAwaiter) {
    auto failing = testsupport::probe(platform::offThread([]() -> int { throw std::runtime_error("disk full"); }));
    // This lambda returns nothing, so the pair covers both a task with a value and a void one.
    auto voidFailing = testsupport::probe(platform::offThread([] { throw std::runtime_error("no folder"); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return failing->done && voidFailing->done; }));
    for (const std::exception_ptr& thrown : {failing->exception, voidFailing->exception}) {
        ASSERT_TRUE(thrown);
        EXPECT_THROW(std::rethrow_exception(thrown), std::runtime_error);
    }
    EXPECT_FALSE(failing->value.has_value());
}

} // namespace
