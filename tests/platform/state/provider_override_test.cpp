/*
 * Checks that overrides given to a container's constructor replace a provider's builder or value
 * in that container, whatever kind of provider it is. One struct supplies the different kinds, and
 * the first test overrides several at once, then reads them directly and through a dependent.
 */
#include "state/providers.h"

#include "state_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;

namespace {

class Greeting : public Notifier<QString> {
public:
    QString build(Ref&) override { return QStringLiteral("hello"); }
};

class FakeGreeting : public Greeting {
public:
    QString build(Ref&) override { return QStringLiteral("fake"); }
};

struct Providers {
    // Throws unless overridden. The return type is spelled out because a body that only throws
    // would be deduced as void.
    const Provider<QString> environment{"environmentProvider", Lifetime::keepAlive(), [](Ref&) -> QString {
                                            throw std::logic_error("override environmentProvider");
                                        }};
    const Provider<int> base{"base", Lifetime::keepAlive(), [](Ref&) { return 1; }};
    const Provider<int> derived{"derived", Lifetime::keepAlive(), [this](Ref& ref) { return ref.watch(base) * 10; }};
    const NotifierProvider<Greeting> greeting{"greeting", Lifetime::keepAlive()};
    const FutureProvider<int> remote{"remote", Lifetime::keepAlive(), [](Ref) -> QCoro::Task<int> { co_return 1; }};
    const Family<Provider<int>, int> square{"square", Lifetime::keepAlive(), [](Ref&, int n) { return n * n; }};
};

} // namespace

TEST(ProviderOverride, replacesOnlyTheOverriddenProviders) {
    const Providers p;
    ProviderContainer plain;
    EXPECT_THROW(plain.read(p.environment), std::logic_error);

    ProviderContainer container({
        overrideWithValue(p.environment, QStringLiteral("prod")),
        overrideWith(p.base, [](Ref&) { return 7; }),
        overrideWith(p.greeting, [] { return std::make_unique<FakeGreeting>(); }),
        overrideWithValue(p.remote, AsyncValue<int>::data(42)),
        overrideWithValue(p.square(3), -1),
    });

    EXPECT_EQ(container.read(p.environment), QStringLiteral("prod"));
    // `derived` keeps its own builder and watches the replaced `base`: 7 * 10 = 70, where the
    // plain value would be 10.
    EXPECT_EQ(container.read(p.derived), 70) << "dependents see the override";
    EXPECT_EQ(container.read(p.greeting), QStringLiteral("fake"));
    // The notifier behind the state is the factory's object too, not only the value it built.
    EXPECT_NE(dynamic_cast<FakeGreeting*>(&container.notifier(p.greeting)), nullptr);
    EXPECT_EQ(container.read(p.remote), AsyncValue<int>::data(42));
    EXPECT_EQ(container.read(p.square(3)), -1);
    EXPECT_EQ(container.read(p.square(4)), 16) << "other members keep their builder";

    // The override also settles the future, with 42 and not the 1 its coroutine would return.
    const auto future = statetest::probe(container.future(p.remote));
    EXPECT_EQ(future->value, 42);
}

TEST(ProviderOverride, aProviderOverriddenTwiceIsRefused) {
    const Providers p;
    // The constructor itself throws, so neither of the two values silently wins.
    EXPECT_THROW(ProviderContainer({overrideWithValue(p.base, 1), overrideWithValue(p.base, 2)}),
                 std::invalid_argument);
}
