#include "state/providers.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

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
    const Provider<int> cached{"cached", c.lifetime, [&](Ref&) { return ++builds; }};
    ProviderContainer container({}, clock);
    auto first = container.listen(cached, [](int) {});
    auto second = container.listen(cached, [](int) {});

    first.cancel();
    clock.advance(c.goneAfter + 1h);
    ASSERT_TRUE(container.exists(cached)) << "one listener is left";

    second.cancel();
    EXPECT_TRUE(container.exists(cached)) << "never within the call that let go";
    if (c.stillAliveAfter > 0ms) {
        clock.advance(c.stillAliveAfter);
        EXPECT_TRUE(container.exists(cached)) << c.name;
    }
    clock.advance(c.goneAfter - c.stillAliveAfter);
    EXPECT_FALSE(container.exists(cached)) << c.name;
    EXPECT_EQ(container.read(cached), 2) << "the next use builds afresh";
}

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
    container.listen(kept, [](int) {}).cancel();
    clock.advance(24h);
    EXPECT_TRUE(container.exists(kept));
}

TEST(ProviderLifetime, aReturningListenerCancelsThePendingDisposal) {
    testsupport::FakeClock clock;
    int builds = 0;
    const Provider<int> overview{"overview", Lifetime::autoDispose(15s), [&](Ref&) { return ++builds; }};
    ProviderContainer container({}, clock);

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
    EXPECT_EQ(builds, 1);
}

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
    clock.advance(0ms);
    EXPECT_EQ(disposed, (QStringList{"outer", "inner"}));
}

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
                                 link = ref.keepAlive();
                                 return 1;
                             }};
    ProviderContainer container({}, clock);
    container.listen(held, [](int) {}).cancel();
    clock.advance(1h);
    ASSERT_TRUE(container.exists(held));

    link.close();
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
    Subscription outliving;
    {
        ProviderContainer container;
        outliving = container.listen(derived, [](int) {});
    }
    EXPECT_EQ(disposed, (QStringList{"derived", "base"}));
    outliving.cancel(); // after the container: does nothing
}
