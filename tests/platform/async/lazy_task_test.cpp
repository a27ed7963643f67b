/*
 * Checks when a LazyTask runs its callable and how long the callable's captures stay alive.
 * Invoking a task yields a coroutine, and a probe records that coroutine's value, exception and
 * completion, so the tests can look at the outcome without being coroutines themselves.
 */
#include "async/delay.h"
#include "async/lazy_task.h"
#include "fake_clock.h"
#include "task_probe.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::LazyTask;
using platform::Result;

namespace {
using Counted = Result<int, QString>;
using Text = Result<QString, int>;
} // namespace

TEST(LazyTask, runsOnlyWhenInvokedAndAfreshEachTime) {
    int runs = 0;
    const LazyTask task = [&runs]() -> QCoro::Task<Result<int, QString>> { co_return ++runs; };
    EXPECT_EQ(runs, 0) << "making the task must not run it";

    const auto first = testsupport::probe(task());
    const auto second = testsupport::probe(task());
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(first->value, Counted(1));
    EXPECT_EQ(second->value, Counted(2));
}

TEST(LazyTask, lambdaCapturesOutliveTheTaskObject) {
    testsupport::FakeClock clock;
    std::shared_ptr<testsupport::TaskProbe<Result<QString, int>>> probe;
    {
        // The captured text is read after the suspension, when the LazyTask itself is long gone.
        const LazyTask<QString, int> task = [&clock, text = QStringLiteral("still here")]()
            -> QCoro::Task<Result<QString, int>> {
            // The suspension has to outlast the inner scope. Without it the text would be read
            // while the task object still exists, and the test would prove nothing.
            co_await platform::delay(clock, 1s);
            co_return text + QStringLiteral("!");
        };
        probe = testsupport::probe(task());
    }
    EXPECT_FALSE(probe->done);
    clock.advance(1s);
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->value, Text(QStringLiteral("still here!")));
}

TEST(LazyTask, anEmptyTaskFailsWhenAwaitedNotWhenInvoked) {
    const LazyTask<int, QString> empty;
    EXPECT_FALSE(empty);
    // Invoked outside EXPECT_THROW: a throw from the call itself would fail the test, since the
    // error belongs in the probe.
    const auto probe = testsupport::probe(empty());
    ASSERT_TRUE(probe->done);
    EXPECT_THROW(std::rethrow_exception(probe->exception), std::bad_function_call);
}
