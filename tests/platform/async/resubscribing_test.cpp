/*
 * Checks that a resubscribing stream opens its source again after an end, waits longer from one
 * end to the next, and returns to the short wait once a new subscription has delivered enough. The
 * opener keeps the observer of each subscription, so a test plays the source by calling onData,
 * onError or onDone on the latest one. Back-off waits run on the fake clock and pass when a test
 * advances it.
 */
#include "async/resubscribing.h"
#include "fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using platform::Observer;
using platform::Stream;
using platform::Subscription;

namespace {

// Opens streams the test drives by hand, one per subscription.
class Opener {
public:
    // Held by both the streams list and the cancel callback, so the flag can still be read after
    // the subscription is gone.
    struct Opened {
        Observer<int> observer;
        bool cancelled = false;
    };

    Stream<int> open() {
        return Stream<int>([this](Observer<int> observer) {
            auto opened = std::make_shared<Opened>(Opened{std::move(observer)});
            streams.push_back(opened);
            return Subscription([opened] { opened->cancelled = true; });
        });
    }
    // Needs at least one opened stream, since back() on an empty vector is undefined.
    Opened& last() { return *streams.back(); }
    int count() const { return static_cast<int>(streams.size()); }

    std::vector<std::shared_ptr<Opened>> streams;
};

class Resubscribing : public testing::Test {
protected:
    Subscription listen() {
        return platform::resubscribing([this] { return opener.open(); }, platform::Backoff(), clock)
            .listen([this](int v) { seen.push_back(v); }, [this](const platform::Error&) { ++errors; },
                    [] { ADD_FAILURE() << "the stream never ends"; });
    }
    // How long after an end the stream is opened again.
    std::chrono::milliseconds endAndMeasureReopen() {
        const int before = opener.count();
        opener.last().observer.onDone();
        std::chrono::milliseconds waited = 0ms;
        // Steps by whole seconds, so the measured wait is a multiple of 1 s. If nothing reopens,
        // the loop gives up and the result is one minute.
        while (opener.count() == before && waited < 1min) {
            clock.advance(1s);
            waited += 1s;
        }
        return waited;
    }

    testsupport::FakeClock clock;
    Opener opener;
    std::vector<int> seen;
    int errors = 0;
};

} // namespace

TEST_F(Resubscribing, reopensAfterTheBackOffWhileTheStreamsKeepEnding) {
    const Subscription subscription = listen();
    ASSERT_EQ(opener.count(), 1);
    std::vector<std::chrono::milliseconds> delays;
    // Six ends are enough to reach the ceiling: doubling 16 s would give 32 s, but the wait stays
    // at 30 s.
    for (int i = 0; i < 6; ++i)
        delays.push_back(endAndMeasureReopen());
    EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds>{2s, 4s, 8s, 16s, 30s, 30s}));
}

TEST_F(Resubscribing, aSecondValueOnANewSubscriptionResetsTheBackOff) {
    const Subscription subscription = listen();
    endAndMeasureReopen(); // 2 s
    endAndMeasureReopen(); // 4 s
    opener.last().observer.onData(1);
    EXPECT_EQ(endAndMeasureReopen(), 8s) << "one value may be a replay: no reset yet";
    // This is the fourth subscription. Its second value resets the back-off, so the next wait is 2
    // s, where another doubling would have made it 16 s.
    opener.last().observer.onData(2);
    opener.last().observer.onData(3);
    EXPECT_EQ(endAndMeasureReopen(), 2s);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(Resubscribing, errorsPassThroughWithoutReopening) {
    const Subscription subscription = listen();
    opener.last().observer.onError(platform::Error::of(std::runtime_error("unavailable")));
    opener.last().observer.onData(1);
    // A minute is longer than the 30 s ceiling, so a reopening set off by the error would show in
    // the count.
    clock.advance(1min);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_EQ(opener.count(), 1);
}

TEST_F(Resubscribing, cancellingStopsTheCurrentStreamAndAnyPendingReopen) {
    Subscription subscription = listen();
    opener.last().observer.onDone();
    clock.advance(2s);
    ASSERT_EQ(opener.count(), 2);
    EXPECT_TRUE(opener.streams[0]->cancelled) << "the ended stream is released on reopening";

    opener.last().observer.onDone(); // a reopen is now pending
    // Two things are left to undo here: the ended stream, which is not released until a reopening,
    // and the timer that would open a third.
    subscription.cancel();
    EXPECT_TRUE(opener.last().cancelled);
    EXPECT_EQ(clock.pendingTimers(), 0);
    opener.last().observer.onData(9); // a source that talks after cancel is ignored
    EXPECT_TRUE(seen.empty());
}

TEST_F(Resubscribing, aStreamEndingAtOnceIsReopenedLater) {
    int opened = 0;
    const Subscription subscription =
        platform::resubscribing(
            [&] {
                ++opened;
                return Stream<int>(); // ends inside listen()
            },
            platform::Backoff(), clock)
            .listen([](int) {});
    EXPECT_EQ(opened, 1);
    clock.advance(2s);
    EXPECT_EQ(opened, 2);
    // An end inside listen() counts towards the back-off like a later one, so the second wait is 4
    // s.
    clock.advance(4s);
    EXPECT_EQ(opened, 3);
}
