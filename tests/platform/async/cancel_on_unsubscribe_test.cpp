#include "async/cancel_on_unsubscribe.h"

#include <gtest/gtest.h>

#include <stdexcept>

using platform::Observer;
using platform::Stream;
using platform::Subscription;

namespace {

// A source standing for one remote call: records its listener and whether it was cancelled.
struct CallSource {
    // Set when somebody listens; a test must listen before it sends events through it.
    Observer<int> observer;
    // Not owned. The log must outlive the subscription, because cancelling writes to it.
    QStringList* log = nullptr;

    Stream<int> stream() {
        // The stream captures this object's address, so the source must stay in place while the
        // stream or its subscription is in use.
        return Stream<int>([this](Observer<int> o) {
            observer = std::move(o);
            return Subscription([this] { *log << QStringLiteral("inner cancelled"); });
        });
    }
};

} // namespace

TEST(CancelOnUnsubscribe, cancelStopsTheSourceThenCancelsTheCallExactlyOnce) {
    const struct {
        const char* name;
        bool cancelExplicitly;
    } cases[] = {{"cancel, then destroy", true}, {"destroy only", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList log;
        CallSource source{{}, &log};
        {
            // The inner scope destroys the subscription before the log is checked, so both cases
            // include the destructor.
            Subscription subscription =
                platform::cancelOnUnsubscribe(source.stream(), [&] { log << QStringLiteral("call cancelled"); })
                    .listen([&](int v) { log << QString::number(v); });
            source.observer.onData(1);
            if (c.cancelExplicitly)
                subscription.cancel();
        }
        // One entry for each cancellation in both cases: destroying a subscription that was
        // already cancelled adds nothing.
        EXPECT_EQ(log, (QStringList{QStringLiteral("1"), QStringLiteral("inner cancelled"),
                                    QStringLiteral("call cancelled")}));
    }
}

TEST(CancelOnUnsubscribe, forwardsErrorsAndTheEnd) {
    QStringList log;
    CallSource source{{}, &log};
    const Subscription subscription = platform::cancelOnUnsubscribe(source.stream(), [] {})
                                          .listen([&](int v) { log << QString::number(v); },
                                                  [&](const platform::Error& e) { log << e.message(); },
                                                  [&] { log << QStringLiteral("done"); });
    source.observer.onData(1);
    source.observer.onError(platform::Error::of(std::runtime_error("unavailable")));
    source.observer.onDone();
    // The subscription is still alive here, so no cancellation is in the log. The end comes
    // through after the error, so an error does not close the stream.
    EXPECT_EQ(log, (QStringList{QStringLiteral("1"), QStringLiteral("unavailable"), QStringLiteral("done")}));
}

TEST(CancelOnUnsubscribe, aFailingCallCancelIsIgnored) {
    QStringList log;
    CallSource source{{}, &log};
    Subscription subscription =
        platform::cancelOnUnsubscribe(source.stream(), [] { throw std::runtime_error("already finished"); })
            .listen([](int) {});
    // The source is stopped before the call's cancel function throws, so its entry is in the log
    // although the exception is swallowed.
    EXPECT_NO_THROW(subscription.cancel());
    EXPECT_EQ(log, QStringList{QStringLiteral("inner cancelled")});
}

TEST(CancelOnUnsubscribe, aSecondListenerGetsAnErrorAndTheEnd) {
    QStringList log;
    CallSource source{{}, &log};
    int callCancels = 0;
    const Stream<int> stream = platform::cancelOnUnsubscribe(source.stream(), [&] { ++callCancels; });
    const Subscription first = stream.listen([](int) {});
    bool failed = false;
    bool done = false;
    // The error and the end both arrive during listen(), since no event loop runs before the
    // checks.
    Subscription second =
        stream.listen([](int) {}, [&](const platform::Error&) { failed = true; }, [&] { done = true; });
    EXPECT_TRUE(failed);
    EXPECT_TRUE(done);
    // The first subscription is still open, so a count above 0 here could come only from the
    // rejected one.
    second.cancel();
    EXPECT_EQ(callCancels, 0) << "the rejected listener must not cancel the first one's call";
}
