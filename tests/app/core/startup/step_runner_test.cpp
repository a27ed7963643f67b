/*
 * Exercises the two ways of running a start-up step: init, which passes a failure on to its
 * caller, and safeInit, which logs it and yields no value. The steps are small coroutines on a
 * fake clock, so durations and time-outs come out exactly as each test advances it. Results are
 * read from a probe around the task, log lines from the ring.
 */
#include "async/delay.h"
#include "async/timeout_error.h"
#include "core/logger/logging.h"
#include "core/startup/step_runner.h"
#include "fake_clock.h"
#include "task_probe.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

class StepRunnerTest : public ::testing::Test {
protected:
    StepRunnerTest() { logging.start(); }

    // Puts the level in front of each message, so one comparison covers severity, text, order and
    // the absence of extra lines.
    QStringList lines() const {
        QStringList result;
        for (const auto& record : const_cast<Logging&>(logging).ring().view(std::nullopt, LoggingLevel::all))
            result << record.level.name + u' ' + record.message;
        return result;
    }

    LogRoot root;
    Logging logging{root};
    testsupport::FakeClock clock;
    StepRunner runner{clock, Logger(QStringLiteral("boot.bootstrap"), &root)};
};

// Answers after `after`, and records that it got to the end.
QCoro::Task<int> slowAnswer(platform::Clock& clock, std::chrono::milliseconds after, std::shared_ptr<bool> finished) {
    // The flag is shared and held by value in this coroutine's frame, so it stays valid however
    // long the work outlives the step that began it.
    co_await platform::delay(clock, after);
    *finished = true;
    co_return 7;
}

QCoro::Task<int> failing() {
    throw std::runtime_error("no folders");
    // Unreachable, yet needed to make this a coroutine whose exception is stored in the task.
    co_return 0;
}

TEST_F(StepRunnerTest, aStepLogsItsStartAndItsDuration) {
    auto finished = std::make_shared<bool>(false);
    const auto result = testsupport::probe(
        runner.init<int>(QStringLiteral("directories"), [&] { return slowAnswer(clock, 12ms, finished); }));
    // Time moves only here, which is why the log can be expected to say exactly 12ms.
    clock.advance(12ms);
    ASSERT_TRUE(result->done);
    EXPECT_EQ(result->value, 7);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("INFO initializing [directories]"),
                                    QStringLiteral("FINE [directories] initialized in 12ms")}));
}

TEST_F(StepRunnerTest, aSafeStepThatTimesOutYieldsNoValueWhileItsWorkGoesOn) {
    auto finished = std::make_shared<bool>(false);
    const auto result = testsupport::probe(runner.safeInit<int>(
        QStringLiteral("active profile"), [&] { return slowAnswer(clock, 3000ms, finished); }, 1000ms));
    clock.advance(1000ms);
    ASSERT_TRUE(result->done);
    EXPECT_FALSE(result->exception);
    // Two levels of optional: the outer one is set because the task finished normally, the inner
    // one is empty because the step produced nothing.
    EXPECT_EQ(result->value, std::optional<std::optional<int>>(std::optional<int>()));
    const auto severe = logging.ring().view(std::nullopt, LoggingLevel::severe);
    ASSERT_EQ(severe.size(), 1);
    EXPECT_EQ(severe.front().message, "[active profile] error initializing");
    ASSERT_TRUE(severe.front().error);
    EXPECT_THROW(severe.front().error->rethrow(), platform::TimeoutError);

    // The step's own work was not cancelled.
    clock.advance(2000ms);
    // The 1000 ms before the time-out and these 2000 ms add up to the 3000 ms the work needs.
    EXPECT_TRUE(*finished);
}

TEST_F(StepRunnerTest, aPlainStepThatTimesOutRethrowsTheTimeOut) {
    auto finished = std::make_shared<bool>(false);
    const auto result = testsupport::probe(runner.init<int>(
        QStringLiteral("database"), [&] { return slowAnswer(clock, 50ms, finished); }, 10ms));
    clock.advance(10ms);
    ASSERT_TRUE(result->done);
    EXPECT_THROW(std::rethrow_exception(result->exception), platform::TimeoutError);
    clock.advance(40ms);
    // 10 ms and 40 ms complete the 50 ms delay, so the work goes on after a plain step's time-out
    // as well.
    EXPECT_TRUE(*finished);
}

TEST_F(StepRunnerTest, aFailureIsLoggedOnceAndRethrownAsItWas) {
    const auto plain = testsupport::probe(runner.init<int>(QStringLiteral("app info"), failing));
    ASSERT_TRUE(plain->done);
    EXPECT_THROW(std::rethrow_exception(plain->exception), std::runtime_error);

    const auto safe = testsupport::probe(runner.safeInit<int>(QStringLiteral("korvane-core"), failing));
    ASSERT_TRUE(safe->done);
    EXPECT_FALSE(safe->exception);
    // One SEVERE line for each failure, whether it was rethrown or swallowed, and no "initialized
    // in" line for either.
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("INFO initializing [app info]"),
                                    QStringLiteral("SEVERE [app info] error initializing"),
                                    QStringLiteral("INFO initializing [korvane-core]"),
                                    QStringLiteral("SEVERE [korvane-core] error initializing")}));
}

} // namespace
