/*
 * Drives a guard that lets one asynchronous run through at a time, on a clock moved by hand. A
 * Gate's action suspends until the test offers it an answer, so the test chooses when a run ends.
 * The probe keeps the run's result, and the guard's running state, start time and staleness are
 * checked before and after that moment.
 */
#include "async/first_settled.h"
#include "core/utils/single_call.h"

#include "task_probe.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// An action the test ends, with an answer or (none) an error.
struct Gate {
    // An offered nullopt makes the waiting action throw; an offered bool becomes its result.
    platform::detail::FirstSettled<std::optional<bool>> slot;
    int runs = 0;

    SingleCall::Action action() {
        return [this]() -> QCoro::Task<bool> {
            ++runs;
            // The coroutine takes the gate as a parameter because its frame copies parameters but
            // not lambda captures, which would dangle once the lambda is gone.
            return [](Gate* gate) -> QCoro::Task<bool> {
                const auto answer = co_await gate->slot.wait();
                if (!answer)
                    throw std::runtime_error("the start failed");
                co_return *answer;
            }(this);
        };
    }
};

struct SingleCallTest : ::testing::Test {
    std::chrono::microseconds now{1'000'000};
    SingleCall guard{[this] { return now; }};
};

TEST_F(SingleCallTest, ASecondRunWhileOneIsInFlightAnswersTrueWithoutRunning) {
    Gate first;
    Gate second;
    const auto running = testsupport::probe(guard.run(first.action()));
    EXPECT_TRUE(guard.running());
    EXPECT_EQ(guard.startedAt(), now);

    // The skipped run reports true by itself; the false offered later reaches the first run alone.
    const auto skipped = testsupport::probe(guard.run(second.action()));
    ASSERT_TRUE(skipped->done);
    EXPECT_EQ(skipped->value, true);
    EXPECT_EQ(second.runs, 0);

    first.slot.offer(false);
    ASSERT_TRUE(running->done);
    EXPECT_EQ(running->value, false);
    EXPECT_FALSE(guard.running());
    EXPECT_FALSE(guard.startedAt());
}

TEST_F(SingleCallTest, AFailedRunPassesItsErrorOnAndFreesTheGuard) {
    Gate gate;
    const auto running = testsupport::probe(guard.run(gate.action()));
    gate.slot.offer(std::nullopt);
    ASSERT_TRUE(running->done);
    EXPECT_TRUE(running->exception);
    EXPECT_FALSE(guard.running());
}

TEST_F(SingleCallTest, StaleOnlyStrictlyAfterTwentyFiveSecondsOfARunInFlight) {
    struct Case {
        std::chrono::microseconds elapsed;
        bool stale;
    };
    // The cases sit on both sides of the limit: at exactly 25'000'000 us a run is still fresh, one
    // microsecond later it is stale.
    for (const auto& c : {Case{0us, false}, Case{25'000'000us, false}, Case{25'000'001us, true}, Case{26s, true}}) {
        SingleCall idle([this] { return now; });
        EXPECT_FALSE(idle.isStale());
        Gate gate;
        const auto running = testsupport::probe(idle.run(gate.action()));
        now += c.elapsed;
        EXPECT_EQ(idle.isStale(), c.stale) << c.elapsed.count();
        gate.slot.offer(true);
        ASSERT_TRUE(running->done);
        EXPECT_FALSE(idle.isStale());
        // Takes the step back, so the next case starts from the same time.
        now -= c.elapsed;
    }
}

// A run superseded by a reset must not clear the guard of the run that started after it.
TEST_F(SingleCallTest, ARunEndingAfterAResetLeavesTheNewerRunGuarded) {
    Gate old;
    Gate newer;
    const auto oldRun = testsupport::probe(guard.run(old.action()));
    guard.reset();
    EXPECT_FALSE(guard.running());
    EXPECT_EQ(guard.generation(), 1u);

    now += 5s;
    const auto newerRun = testsupport::probe(guard.run(newer.action()));
    EXPECT_EQ(newer.runs, 1);

    old.slot.offer(true);
    ASSERT_TRUE(oldRun->done);
    EXPECT_TRUE(guard.running());
    // The clock moved 5 s between the runs, so this tells the newer run's start from the old
    // one's.
    EXPECT_EQ(guard.startedAt(), now);

    newer.slot.offer(false);
    ASSERT_TRUE(newerRun->done);
    EXPECT_FALSE(guard.running());
}

// The guard may go before its run ends (its owner was disposed); the run still ends cleanly.
TEST_F(SingleCallTest, ARunOutlivesItsGuard) {
    Gate gate;
    // Declared outside the block so that the result can still be read after the guard is
    // destroyed.
    std::shared_ptr<testsupport::TaskProbe<bool>> running;
    {
        SingleCall shortLived([this] { return now; });
        running = testsupport::probe(shortLived.run(gate.action()));
    }
    gate.slot.offer(true);
    ASSERT_TRUE(running->done);
    EXPECT_EQ(running->value, true);
}

} // namespace
