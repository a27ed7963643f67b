/*
 * Tests two wrappers that turn exceptions into failure values through a mapping function supplied
 * by the caller. The first wraps a function that makes a task and catches throws before, at the
 * start of and after a wait in that task. The second wraps a stream, so that its errors arrive as
 * ordinary failure values. Expected failures pass through unchanged, which the "unexpected: "
 * prefix of the mapping function makes visible.
 */
#include "async/behavior_subject.h"
#include "async/delay.h"
#include "async/exception_handler.h"
#include "fake_clock.h"
#include "task_probe.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using platform::Error;
using platform::ExceptionHandler;
using platform::Result;

namespace {

using Outcome = Result<int, QString>;

// Besides mapping the error, this checks that a stack trace is present, even when the thrown
// object is a plain text.
QString unexpected(const Error& error) {
    EXPECT_FALSE(error.stackTrace.isEmpty());
    return QStringLiteral("unexpected: ") + error.message();
}

struct Body {
    enum Kind { Value, Failure, ThrowBeforeTask, ThrowAtOnce, ThrowAfterWaiting, ThrowText };
};

QCoro::Task<Outcome> body(Body::Kind kind, platform::Clock& clock) {
    switch (kind) {
    case Body::Value:
        co_return 7;
    case Body::Failure:
        co_return std::unexpected(QStringLiteral("expected failure"));
    // Not reached by the tests: for this kind the lambda below throws before it calls this
    // coroutine.
    case Body::ThrowBeforeTask:
        break;
    case Body::ThrowAtOnce:
        // A throw inside a coroutine is kept in its task and comes out when the task is awaited,
        // unlike one made before the task exists.
        throw std::runtime_error("at once");
    case Body::ThrowAfterWaiting:
        co_await platform::delay(clock, 1s);
        throw std::runtime_error("later");
    case Body::ThrowText:
        // Not derived from std::exception, so a handler for that type alone would miss it.
        throw QStringLiteral("plain text");
    }
    co_return 0;
}

} // namespace

TEST(ExceptionHandler, turnsEveryThrowIntoTheOwnersFailure) {
    const struct {
        Body::Kind kind;
        Outcome expected;
    } cases[] = {
        {Body::Value, 7},
        {Body::Failure, std::unexpected(QStringLiteral("expected failure"))},
        {Body::ThrowBeforeTask, std::unexpected(QStringLiteral("unexpected: before"))},
        {Body::ThrowAtOnce, std::unexpected(QStringLiteral("unexpected: at once"))},
        {Body::ThrowAfterWaiting, std::unexpected(QStringLiteral("unexpected: later"))},
        {Body::ThrowText, std::unexpected(QStringLiteral("unexpected: plain text"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        testsupport::FakeClock clock;
        // The kind is copied into the lambda, while the clock is a reference to this round's
        // clock.
        const auto task = ExceptionHandler::exceptionHandler(
            [&clock, kind = c.kind] {
                // The lambda is an ordinary function, not a coroutine, so this exception leaves
                // the call itself and no task is returned.
                if (kind == Body::ThrowBeforeTask)
                    throw std::runtime_error("before");
                return body(kind, clock);
            },
            unexpected);
        const auto probe = testsupport::probe(task());
        // Lets the one waiting kind finish its 1 s delay; the others do not use the clock.
        clock.advance(1s);
        ASSERT_TRUE(probe->done);
        EXPECT_FALSE(probe->exception) << "the task must not throw";
        EXPECT_EQ(probe->value, c.expected);
    }
}

TEST(ExceptionHandler, runsNothingUntilInvoked) {
    int runs = 0;
    const auto task = ExceptionHandler::exceptionHandler(
        [&runs]() -> QCoro::Task<Outcome> { co_return ++runs; }, unexpected);
    // Wrapping alone must not call the function; the body runs when the wrapped task is invoked
    // below and then gives 1.
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(testsupport::probe(task())->value, Outcome(1));
}

TEST(StreamExceptionHandler, turnsEachErrorIntoAFailureAndStaysSubscribed) {
    platform::BehaviorSubject<int> source;
    std::vector<Outcome> seen;
    const auto subscription =
        platform::StreamExceptionHandler::handleExceptions(source.stream(), unexpected)
            .listen([&](const Outcome& outcome) { seen.push_back(outcome); },
                     [](const Error&) { ADD_FAILURE() << "no error event may get through"; });

    source.add(1);
    source.addError(Error::of(std::runtime_error("first")));
    source.addError(Error::of(std::runtime_error("second")));
    // This value arrives after two errors, which shows that neither of them ended the
    // subscription.
    source.add(2);

    EXPECT_EQ(seen, (std::vector<Outcome>{1, std::unexpected(QStringLiteral("unexpected: first")),
                                          std::unexpected(QStringLiteral("unexpected: second")), 2}));
}
