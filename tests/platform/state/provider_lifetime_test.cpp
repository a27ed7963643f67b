/*
 * Checks when providers are disposed and in which order. Most tests hand the container a fake
 * clock, let go of a provider by cancelling its subscription, advance the clock and then look at
 * exists(), a build counter or a log filled by onDispose. Time moves only through advance(), so
 * limits can be tested to the millisecond. The providers and the variables their callbacks capture
 * are declared before the container, because its destruction can still run onDispose.
 */
#include "state/providers.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// The two times bracket the limit: the provider must exist at the first and be gone at the second.
// With a 10s delay they are 9999ms and 10s, one millisecond apart.
struct LifetimeCase {
    const char* name;
    Lifetime lifetime;
    std::chrono::milliseconds stillAliveAfter; // after the last listener left
    std::chrono::milliseconds goneAfter;       // in total
};

class DisposeDelay : public ::testing::TestWithParam<LifetimeCase> {};

} // namespace

TEST_P(DisposeDelay, disposesOnlyWhenTheDelayHasPassedSinceTheLastListenerLeft) {
    const LifetimeCase& c = GetParam();
    testsupport::FakeClock clock;
    int builds = 0;
    // The counter is the provider's value, so a read also tells how many builds there have been.
    const Provider<int> cached{"cached", c.lifetime, [&](Ref&) { return ++builds; }};
    ProviderContainer container({}, clock);
    auto first = container.listen(cached, [](int) {});
    auto second = container.listen(cached, [](int) {});

    first.cancel();
    // Goes well past the delay while the second listener stays, which shows that the first one
    // leaving does not start the countdown.
    clock.advance(c.goneAfter + 1h);
    ASSERT_TRUE(container.exists(cached)) << "one listener is left";

    second.cancel();
    // Holds for a zero delay too: disposal waits for the clock to run, so code that lets go and
    // listens again within one turn keeps the state.
    EXPECT_TRUE(container.exists(cached)) << "never within the call that let go";
    if (c.stillAliveAfter > 0ms) {
        clock.advance(c.stillAliveAfter);
        EXPECT_TRUE(container.exists(cached)) << c.name;
    }
    // Advances only by what is left, such as 10s - 9999ms = 1ms. For the zero delay this is
    // advance(0ms), which still gives the clock the turn it needs.
    clock.advance(c.goneAfter - c.stillAliveAfter);
    EXPECT_FALSE(container.exists(cached)) << c.name;
    EXPECT_EQ(container.read(cached), 2) << "the next use builds afresh";
}

// The test names come from the delay, giving delay0 or delay10000, because the case names hold
// spaces, which googletest does not accept. Two cases with the same `goneAfter` would clash.
INSTANTIATE_TEST_SUITE_P(
    ProviderLifetime, DisposeDelay,
    ::testing::Values(LifetimeCase{"at the next turn", Lifetime::autoDispose(), 0ms, 0ms},
                      LifetimeCase{"statistics", Lifetime::autoDispose(10s), 9999ms, 10s},
                      LifetimeCase{"proxies overview", Lifetime::autoDispose(15s), 14999ms, 15s},
                      LifetimeCase{"profile update", Lifetime::autoDispose(60s), 59999ms, 60s}),
    [](const auto& test) { return std::string("delay") + std::to_string(test.param.goneAfter.count()); });

TEST(ProviderLifetime, aKeptAliveProviderOutlivesItsListeners) {
    testsupport::FakeClock clock;
    const Provider<int> kept{"kept", Lifetime::keepAlive(), [](Ref&) { return 1; }};
    ProviderContainer container({}, clock);
    // Listening builds the provider and the cancel at once leaves it without listeners, a
    // shorthand that other tests here use too.
    container.listen(kept, [](int) {}).cancel();
    clock.advance(24h);
    EXPECT_TRUE(container.exists(kept));
}

TEST(ProviderLifetime, aReturningListenerCancelsThePendingDisposal) {
    testsupport::FakeClock clock;
    int builds = 0;
    const Provider<int> overview{"overview", Lifetime::autoDispose(15s), [&](Ref&) { return ++builds; }};
    ProviderContainer container({}, clock);

    // The timeline: let go at 0s and due at 15s, heard again from 10s to 20s, then due at 35s. The
    // check at 20s is past the first due time, the one at 34s is just before the second.
    container.listen(overview, [](int) {}).cancel();
    clock.advance(10s);
    auto back = container.listen(overview, [](int) {});
    clock.advance(10s);
    EXPECT_TRUE(container.exists(overview));
    back.cancel();
    clock.advance(14s);
    EXPECT_TRUE(container.exists(overview)) << "the delay restarts when the last listener leaves again";
    clock.advance(1s);
    EXPECT_FALSE(container.exists(overview));
    // The returning listener found the existing state, so nothing was rebuilt.
    EXPECT_EQ(builds, 1);
}

// `inner` has no listener of its own; only the watch made by `outer` holds it, here for an hour
// despite its zero delay.
TEST(ProviderLifetime, aWatchedProviderLivesAsLongAsItsDependentAndGoesWithIt) {
    testsupport::FakeClock clock;
    QStringList disposed;
    const Provider<int> inner{"inner", Lifetime::autoDispose(), [&](Ref& ref) {
                                  ref.onDispose([&] { disposed << QStringLiteral("inner"); });
                                  return 1;
                              }};
    const Provider<int> outer{"outer", Lifetime::autoDispose(), [&](Ref& ref) {
                                  ref.onDispose([&] { disposed << QStringLiteral("outer"); });
                                  return ref.watch(inner) + 1;
                              }};
    ProviderContainer container({}, clock);
    auto subscription = container.listen(outer, [](int) {});
    clock.advance(1h);
    ASSERT_TRUE(container.exists(inner));

    subscription.cancel();
    // One turn is enough for both: `inner` is let go only when `outer` is disposed, yet it still
    // goes within the same advance.
    clock.advance(0ms);
    EXPECT_EQ(disposed, (QStringList{"outer", "inner"}));
}

// A read leaves no listener behind, so the value lasts until the clock next runs and several reads
// in one turn can share it.
TEST(ProviderLifetime, aProviderOnlyReadIsDisposedAtTheClocksNextTurn) {
    testsupport::FakeClock clock;
    const Provider<int> once{"once", Lifetime::autoDispose(), [](Ref&) { return 1; }};
    ProviderContainer container({}, clock);
    EXPECT_EQ(container.read(once), 1);
    EXPECT_TRUE(container.exists(once));
    clock.advance(0ms);
    EXPECT_FALSE(container.exists(once));
}

TEST(ProviderLifetime, aKeepAliveLinkHoldsTheProviderUntilClosed) {
    testsupport::FakeClock clock;
    KeepAliveLink link;
    const Provider<int> held{"held", Lifetime::autoDispose(), [&](Ref& ref) {
                                 // Taken during the build and stored outside it, so the link stays
                                 // open after the build returns.
                                 link = ref.keepAlive();
                                 return 1;
                             }};
    ProviderContainer container({}, clock);
    container.listen(held, [](int) {}).cancel();
    clock.advance(1h);
    ASSERT_TRUE(container.exists(held));

    link.close();
    // Closing a second time must change nothing.
    link.close();
    clock.advance(0ms);
    EXPECT_FALSE(container.exists(held));
}

TEST(ProviderLifetime, destroyingTheContainerDisposesDependentsFirst) {
    QStringList disposed;
    const Provider<int> base{"base", Lifetime::keepAlive(), [&](Ref& ref) {
                                 ref.onDispose([&] { disposed << QStringLiteral("base"); });
                                 return 1;
                             }};
    const Provider<int> derived{"derived", Lifetime::keepAlive(), [&](Ref& ref) {
                                    ref.onDispose([&] { disposed << QStringLiteral("derived"); });
                                    return ref.watch(base);
                                }};
    // Declared outside the block so that the subscription outlives the container it came from.
    Subscription outliving;
    {
        ProviderContainer container;
        // Listening to `derived` builds `base` too, through the watch.
        outliving = container.listen(derived, [](int) {});
    }
    EXPECT_EQ(disposed, (QStringList{"derived", "base"}));
    outliving.cancel(); // after the container: does nothing
}

namespace {

// One auto-dispose provider let go at `releasedAt` (after the start), disposed after its own delay.
struct Release {
    QString name;
    std::chrono::milliseconds delay;
    std::chrono::milliseconds releasedAt;
};

struct BatchCase {
    const char* name;
    std::vector<Release> releases;
    QStringList expected; // "<name>@<ms since the start>", in the order they went
};

class DisposalQueue : public testing::TestWithParam<BatchCase> {};

} // namespace

// All auto-dispose providers of a container wait in one queue behind one timer; each still goes after exactly its
// own delay, in due order (ties in the order they were let go).
TEST_P(DisposalQueue, keepsEachDelayAndTheDueOrder) {
    const BatchCase& c = GetParam();
    testsupport::FakeClock clock;
    const QDateTime start = clock.now();
    QStringList disposed;
    // Held by pointer so that each provider keeps its address while the vector grows.
    std::vector<std::unique_ptr<Provider<int>>> providers;
    for (const auto& release : c.releases) {
        providers.push_back(std::make_unique<Provider<int>>(
            release.name, Lifetime::autoDispose(release.delay), [&, name = release.name](Ref& ref) {
                // The name is copied into both lambdas, as they run after the loop has moved on to
                // other entries. The entry logged is the name with the time of disposal, such as
                // "a@10000".
                ref.onDispose([&, name] { disposed << name + u'@' + QString::number(start.msecsTo(clock.now())); });
                return 1;
            }));
    }
    ProviderContainer container({}, clock);
    std::vector<Subscription> listening;
    for (const auto& provider : providers)
        listening.push_back(container.listen(*provider, [](int) {}));

    // advance() takes a step while `releasedAt` counts from the start, so the time already passed
    // is subtracted. Releases at 0s, 1s and 30s become steps of 0s, 1s and 29s.
    std::chrono::milliseconds elapsed{0};
    std::vector<std::size_t> order(c.releases.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indices and not the releases, so an index still finds its own subscription. The sort
    // is stable because releases at the same time must keep their table order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return c.releases[a].releasedAt < c.releases[b].releasedAt; });
    for (const std::size_t index : order) {
        clock.advance(c.releases[index].releasedAt - elapsed);
        elapsed = c.releases[index].releasedAt;
        listening[index].cancel();
        EXPECT_LE(clock.pendingTimers(), 1) << "one timer for the whole queue";
    }
    clock.advance(24h);

    EXPECT_EQ(disposed, c.expected) << c.name;
}

// Each expected time is release plus delay: "statistics" is let go at 2s with a 10s delay and goes
// at 12000. In "tiesInReleaseOrder" both are due at 5000, and "b" goes first because it was let go
// at 0s, "a" at 2s.
INSTANTIATE_TEST_SUITE_P(
    ProviderLifetime, DisposalQueue,
    testing::Values(
        BatchCase{"sameDelay", {{"a", 10s, 0s}, {"b", 10s, 0s}, {"c", 10s, 1s}}, {"a@10000", "b@10000", "c@11000"}},
        BatchCase{"shorterDelayLater",
                  {{"overview", 15s, 0s}, {"statistics", 10s, 2s}, {"next", 0s, 3s}},
                  {"next@3000", "statistics@12000", "overview@15000"}},
        BatchCase{"tiesInReleaseOrder", {{"b", 5s, 0s}, {"a", 3s, 2s}}, {"b@5000", "a@5000"}},
        BatchCase{"profiles", {{"one", 60s, 0s}, {"two", 10s, 30s}, {"three", 60s, 1s}},
                  {"two@40000", "one@60000", "three@61000"}}),
    [](const testing::TestParamInfo<BatchCase>& param) { return std::string(param.param.name); });

// Thousands of providers let go together cost the clock one timer, and all go when their delay has passed.
TEST(ProviderLifetime, manyProvidersLetGoTogetherShareOneTimer) {
    testsupport::FakeClock clock;
    const Family<Provider<int>, int> tagged{"tagged", Lifetime::autoDispose(10s), [](Ref&, int tag) { return tag; }};
    ProviderContainer container({}, clock);
    std::vector<Subscription> listening;
    for (int tag = 0; tag < 2000; ++tag)
        listening.push_back(container.listen(tagged(tag), [](int) {}));
    // Destroying the subscriptions lets go of all 2000 providers at the same clock time, so they
    // share one due time.
    listening.clear();

    EXPECT_EQ(clock.pendingTimers(), 1);
    clock.advance(9999ms);
    EXPECT_TRUE(container.exists(tagged(1999)));
    clock.advance(1ms);
    EXPECT_EQ(tagged.memberCount(), 0u) << "every member went and was freed";
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// Rows scrolled away and back: a returning listener takes its row out of the queue, and the row goes a full delay
// after it was let go again, while the rows that stayed away keep their time and order. Most rows come back, so the
// queue holds more taken-out entries than waiting ones on the way.
TEST(ProviderLifetime, rowsThatComeBackGoOnlyAfterTheirLastRelease) {
    testsupport::FakeClock clock;
    const QDateTime start = clock.now();
    std::vector<std::pair<int, qint64>> disposed; // tag, ms since the start
    const Family<Provider<int>, int> row{"row", Lifetime::autoDispose(10s), [&](Ref& ref, int tag) {
                                             ref.onDispose(
                                                 [&, tag] { disposed.emplace_back(tag, start.msecsTo(clock.now())); });
                                             return tag;
                                         }};
    constexpr int kRows = 300;
    // Multiples of 6 stay away: 50 of the 300 rows, against 250 that come back.
    const auto comesBack = [](int tag) { return tag % 6 != 0; };
    ProviderContainer container({}, clock);
    std::vector<Subscription> listening;
    for (int tag = 0; tag < kRows; ++tag)
        listening.push_back(container.listen(row(tag), [](int) {}));
    listening.clear();
    // The rows were let go at 0s and are due at 10s; the returning ones are heard again from 1s.
    clock.advance(1s);
    for (int tag = 0; tag < kRows; ++tag) {
        if (comesBack(tag))
            listening.push_back(container.listen(row(tag), [](int) {}));
    }
    clock.advance(1s);
    // The second release, at 2s, which makes the returned rows due at 12s.
    listening.clear();
    clock.advance(24h);

    std::vector<std::pair<int, qint64>> expected;
    // The rows that stayed away come first at 10'000, then the returned ones at 12'000, each group
    // in tag order. Row 6 therefore goes before row 1.
    for (const bool back : {false, true}) {
        for (int tag = 0; tag < kRows; ++tag) {
            if (comesBack(tag) == back)
                expected.emplace_back(tag, back ? 12'000 : 10'000);
        }
    }
    EXPECT_EQ(disposed, expected);
    EXPECT_EQ(row.memberCount(), 0u);
    EXPECT_EQ(clock.pendingTimers(), 0);
}
