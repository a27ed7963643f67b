/*
 * Drives a mutation with a coroutine whose end each test decides: it suspends on a gate's signal,
 * then returns 1 or throws. The fixture counts the success and failure callbacks and notes the
 * text of each state change. A test sets the future, emits the signal and runs the event loop
 * until the state settles, then waits again, because the callbacks come on a later turn than the
 * state. The signal must come after setFuture, since Qt keeps no signal for a later listener.
 */
#include "core/model/mutation.h"
#include "wait.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// A QCoro task starts at once, so the call returns with the coroutine already suspended on the
// signal.
QCoro::Task<int> afterGate(Gate* gate, bool fail) {
    co_await qCoro(gate, &Gate::opened);
    if (fail)
        throw std::runtime_error("update failed");
    co_return 1;
}

struct MutationTest : testing::Test {
    QObject owner;
    Gate gate;
    int failures = 0;
    int successes = 0;
    QString lastError;
    // Declared after the owner and the counters: members are initialised in order, and this call
    // takes the owner's address and callbacks that write to the counters.
    Mutation* mutation = useMutation(
        &owner,
        [this](const platform::Error& error) {
            ++failures;
            lastError = error.message();
        },
        [this] { ++successes; });
    QList<QString> seen;
    int callbacksAtChange = 0; // callbacks already made when the state last changed

    MutationTest() {
        QObject::connect(mutation, &Mutation::stateChanged, [this] {
            seen.append(mutation->state().toString());
            callbacksAtChange = failures + successes;
        });
    }

    // The awaiting coroutine resumes on the event loop after the gate's signal.
    ::testing::AssertionResult settles(Mutation* m = nullptr) {
        m = m ? m : mutation;
        // Either end state stops the wait, so a wrong outcome shows in the next expectation.
        return testsupport::waitUntil([m] { return m->state().failure() || m->state().isSuccess(); });
    }
};

TEST_F(MutationTest, FailingTaskGoesInProgressThenFailAndCallsBackOnceOnTheNextTurn) {
    EXPECT_TRUE(mutation->state().isIdle());
    mutation->setFuture(afterGate(&gate, true));
    EXPECT_TRUE(mutation->state().isInProgress());

    Q_EMIT gate.opened();
    ASSERT_TRUE(settles());
    ASSERT_NE(mutation->state().failure(), nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return failures > 0; }));
    EXPECT_EQ(callbacksAtChange, 0); // not within the turn that completed the task
    // One more turn, so that a second call would show in the count.
    QCoreApplication::processEvents();

    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(lastError, QStringLiteral("update failed"));
    // The idle state is missing here because only changes are recorded.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], QStringLiteral("AsyncMutation.inProgress()"));
    EXPECT_TRUE(seen[1].startsWith(QStringLiteral("AsyncMutation.fail(error: update failed")));
}

TEST_F(MutationTest, SucceedingTaskCallsTheSuccessCallback) {
    mutation->setFuture(afterGate(&gate, false));
    Q_EMIT gate.opened();
    ASSERT_TRUE(settles());
    EXPECT_TRUE(mutation->state().isSuccess());
    ASSERT_TRUE(testsupport::waitUntil([&] { return successes == 1; }));
    EXPECT_EQ(failures, 0);
}

TEST_F(MutationTest, AnEarlierTaskNoLongerCountsOnceANewOneIsSet) {
    Gate second;
    mutation->setFuture(afterGate(&gate, true));
    mutation->setFuture(afterGate(&second, false));

    Q_EMIT gate.opened();
    QCoreApplication::processEvents();
    // Two passes: one to resume the first task, one for the callback it might still cause.
    QCoreApplication::processEvents();
    EXPECT_TRUE(mutation->state().isInProgress());
    Q_EMIT second.opened();
    ASSERT_TRUE(settles());
    EXPECT_TRUE(mutation->state().isSuccess());
    ASSERT_TRUE(testsupport::waitUntil([&] { return successes == 1; }));
    EXPECT_EQ(failures, 0);
}

// A new callback counts as a change: it hears the failure too.
TEST_F(MutationTest, ReplacingTheFailureCallbackCallsTheNewOne) {
    mutation->setFuture(afterGate(&gate, true));
    Q_EMIT gate.opened();
    ASSERT_TRUE(settles());
    int replaced = 0;
    mutation->setOnFailure([&](const platform::Error&) { ++replaced; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return replaced > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(replaced, 1);
}

TEST_F(MutationTest, OwnerGoneBeforeTheTaskEndsIsHarmless) {
    auto element = std::make_unique<QObject>();
    Mutation* owned = useMutation(element.get(), [this](const platform::Error&) { ++failures; });
    owned->setFuture(afterGate(&gate, true));
    // The task is still suspended here, so it ends with its owner gone.
    element.reset();
    Q_EMIT gate.opened();
    testsupport::drainEvents();
    EXPECT_EQ(failures, 0);
}

} // namespace

#include "mutation_test.moc"
