/*
 * Builds small provider graphs that loop back on themselves, reads them through a container and
 * checks the names in the reported chain. The parameterized test makes each graph through its
 * case's factory and expects the read itself to throw. The last test closes its loop only after a
 * co_await, so there the error shows up as the state of the future provider and reaches its
 * dependent from there.
 */
#include "state/providers.h"

#include "state_test_support.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Each scenario reads `entry`, whose build loops back to itself; the read reports the loop.
struct Scenario {
    // Virtual because the test owns and deletes each scenario through a pointer to this base.
    virtual ~Scenario() = default;
    virtual const Provider<int>& entry() const = 0;
};

struct SelfWatch final : Scenario {
    // The lambda names `a` while `a` is still being constructed. That holds because it runs at the
    // read, when the whole struct exists; for the same reason later scenarios may name members
    // declared further down.
    const Provider<int> a{"a", Lifetime::autoDispose(), [this](Ref& ref) { return ref.watch(a); }};
    const Provider<int>& entry() const override { return a; }
};

struct TwoStep final : Scenario {
    const Provider<int> a{"a", Lifetime::autoDispose(), [this](Ref& ref) { return ref.watch(b); }};
    // The loop closes through read() here, not watch(): a one-off read during a build counts as a
    // link of the chain too.
    const Provider<int> b{"b", Lifetime::autoDispose(), [this](Ref& ref) { return ref.read(a); }};
    const Provider<int>& entry() const override { return a; }
};

struct ThreeStep final : Scenario {
    const Provider<int> a{"a", Lifetime::keepAlive(), [this](Ref& ref) { return ref.watch(b); }};
    const Provider<int> b{"b", Lifetime::keepAlive(), [this](Ref& ref) { return ref.watch(c); }};
    const Provider<int> c{"c", Lifetime::keepAlive(), [this](Ref& ref) { return ref.watch(a); }};
    const Provider<int>& entry() const override { return a; }
};

struct ThroughFamily final : Scenario {
    // `n % 2 + 1` swaps 1 and 2, so loop(1) watches loop(2), which watches loop(1) again.
    const Family<Provider<int>, int> loop{"loop", Lifetime::autoDispose(),
                                          [this](Ref& ref, int n) { return ref.watch(loop(n % 2 + 1)); }};
    const Provider<int>& entry() const override { return loop(1); }
};

// `chain` starts at the provider that was read and ends with the one met twice, so a self-loop
// gives a, a.
struct CycleCase {
    const char* name;
    std::function<std::unique_ptr<Scenario>()> make;
    QStringList chain;
};

class DependencyCycle : public ::testing::TestWithParam<CycleCase> {};

} // namespace

TEST_P(DependencyCycle, isReportedAsAnErrorNamingTheChain) {
    // Declared before the container, so the providers are destroyed after it.
    const auto scenario = GetParam().make();
    ProviderContainer container;
    try {
        container.read(scenario->entry());
        // Without this, a read that returned normally would let the test pass.
        ADD_FAILURE() << "no cycle reported";
    } catch (const ProviderCycleError& error) {
        EXPECT_EQ(error.chain(), GetParam().chain);
        EXPECT_EQ(QString::fromUtf8(error.what()), u"dependency cycle: " + GetParam().chain.join(QStringLiteral(" -> ")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    ProviderContainer, DependencyCycle,
    ::testing::Values(CycleCase{"self", [] { return std::make_unique<SelfWatch>(); }, {"a", "a"}},
                      CycleCase{"two", [] { return std::make_unique<TwoStep>(); }, {"a", "b", "a"}},
                      CycleCase{"three", [] { return std::make_unique<ThreeStep>(); }, {"a", "b", "c", "a"}},
                      CycleCase{"family",
                                [] { return std::make_unique<ThroughFamily>(); },
                                {"loop(1)", "loop(2)", "loop(1)"}}),
    [](const auto& test) { return std::string(test.param.name); });

// An asynchronous build watches after its first await, outside any build: the loop is found in the graph.
TEST(DependencyCycle, anAsynchronousWatchClosingALoopBecomesAnErrorState) {
    statetest::Completer<int> gate;
    struct Loop {
        explicit Loop(statetest::Completer<int>& g) : gate(g) {}
        statetest::Completer<int>& gate;
        const FutureProvider<int> a{"a", Lifetime::keepAlive(), [this](Ref ref) -> QCoro::Task<int> {
                                        co_await gate.wait();
                                        co_return ref.watch(b);
                                    }};
        const Provider<int> b{"b", Lifetime::keepAlive(), [this](Ref& ref) {
                                  const auto value = ref.watch(a);
                                  // On an error state value() throws, which is how the cycle error
                                  // travels from `a` into `b`.
                                  return value.isLoading() ? -1 : value.value();
                              }};
    } loop(gate);
    ProviderContainer container;
    auto subscription = container.listen(loop.b, [](int) {});
    // `a` is suspended at the gate, so `b` sees it loading and gives -1. The link from `b` to `a`
    // now exists.
    ASSERT_EQ(container.read(loop.b), -1);

    // Resumes `a`, whose watch of `b` would close the loop.
    gate.complete(0);

    const auto state = container.read(loop.a);
    ASSERT_TRUE(state.hasError()) << state.toString().toStdString();
    try {
        state.errorOrNull()->rethrow();
    } catch (const ProviderCycleError& error) {
        EXPECT_EQ(error.chain(), (QStringList{"a", "b", "a"}));
    }
    EXPECT_THROW(container.read(loop.b), ProviderCycleError);
}
