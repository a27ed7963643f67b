/*
 * Exercises selecting one part of a provider's state through a ProviderContainer. Each test
 * declares its providers, opens listeners on them, changes a notifier or invalidates a source, and
 * then compares build counters or recorded values with the expected ones. Locals captured by
 * reference in the provider callbacks, such as the counters and the failing flag, are declared
 * before the container and so outlive it. The subscriptions stay in locals until the test ends.
 */
#include "state/providers.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

using namespace platform;

namespace {

struct Row {
    QString tag;
    int delay = 0;
    // Compares tag and delay, so {"x", 10} and {"a", 10} are different rows although their delays
    // are equal; the otherField case depends on that.
    bool operator==(const Row&) const = default;
};

class Rows : public Notifier<std::vector<Row>> {
public:
    std::vector<Row> build(Ref&) override { return {{"a", 10}, {"b", 20}, {"c", 30}}; }
    void replace(std::vector<Row> rows) { setState(std::move(rows)); }
    // Edits a copy of the current list and hands the whole list to setState, even when the delay
    // stays the same. The index is not checked and must be below the number of rows.
    void setDelay(std::size_t index, int delay) {
        auto rows = state();
        rows[index].delay = delay;
        setState(std::move(rows));
    }
};

struct SelectCase {
    // Also becomes the suffix of the generated test name, so it must be unique and hold only
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    std::function<void(Rows&)> change;
    std::vector<int> rebuilt; // how often each row's dependent rebuilt after its first build
};

class SelectRebuilds : public testing::TestWithParam<SelectCase> {};

} // namespace

// One dependent per row, each watching only its row's delay: a change rebuilds exactly the dependents whose
// projection changed.
TEST_P(SelectRebuilds, onlyDependentsWhoseProjectionChanged) {
    const NotifierProvider<Rows> rows{"rows", Lifetime::keepAlive()};
    std::vector<int> builds(3, 0);
    // The counter goes up on entry, before the watch, so each run of the builder counts. The
    // selector copies index because it can run again after this builder call has returned.
    const Family<Provider<int>, int> delayOf{"delayOf", Lifetime::keepAlive(), [&](Ref& ref, int index) {
                                                 ++builds[static_cast<std::size_t>(index)];
                                                 return ref.watch(rows.select([index](const std::vector<Row>& all) {
                                                     return all[static_cast<std::size_t>(index)].delay;
                                                 }));
                                             }};
    ProviderContainer container;
    std::vector<Subscription> listening;
    for (int index = 0; index < 3; ++index)
        listening.push_back(container.listen(delayOf(index), [](int) {}));
    // Drops what the first builds counted, leaving only rebuilds caused by the change below.
    builds.assign(3, 0);

    GetParam().change(container.notifier(rows));

    // Compared before the reads below, so that a build started by a read cannot enter the counts.
    EXPECT_EQ(builds, GetParam().rebuilt) << GetParam().name;
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(container.read(delayOf(index)), container.read(rows)[static_cast<std::size_t>(index)].delay);
}

// The starting delays are 10, 20 and 30. sameDelay writes 20 over 20; otherField makes a list that
// is unequal as a whole but has the same delays, so neither may rebuild anything. twoDelays turns
// 10 into 11 and 30 into 31 and leaves the middle row alone, which gives {1, 0, 1}.
INSTANTIATE_TEST_SUITE_P(
    ProviderSelect, SelectRebuilds,
    testing::Values(SelectCase{"oneDelay", [](Rows& r) { r.setDelay(1, 99); }, {0, 1, 0}},
                    SelectCase{"sameDelay", [](Rows& r) { r.setDelay(1, 20); }, {0, 0, 0}},
                    SelectCase{"otherField",
                               [](Rows& r) { r.replace({{"x", 10}, {"y", 20}, {"z", 30}}); },
                               {0, 0, 0}},
                    SelectCase{"twoDelays",
                               [](Rows& r) { r.replace({{"a", 11}, {"b", 20}, {"c", 31}}); },
                               {1, 0, 1}}),
    [](const testing::TestParamInfo<SelectCase>& param) { return std::string(param.param.name); });

// A listener on a projection hears projections, only when the projection changes, with the one before.
TEST(ProviderSelect, aListenerHearsOnlyChangedProjections) {
    const NotifierProvider<Rows> rows{"rows", Lifetime::keepAlive()};
    ProviderContainer container;
    QList<std::pair<std::optional<int>, int>> heard;
    auto listening = container.listen(
        rows.select([](const std::vector<Row>& all) { return all[0].delay; }),
        [&](const std::optional<int>& previous, int next) { heard << std::pair(previous, next); },
        {.fireImmediately = true});

    // Changes the list but not row 0, so the projection stays 10 and nothing is heard.
    container.notifier(rows).setDelay(1, 5);
    container.notifier(rows).setDelay(0, 12);
    // Repeats the value just set: 12 to 12 must not add an entry.
    container.notifier(rows).setDelay(0, 12);
    container.notifier(rows).setDelay(0, 13);

    using Heard = QList<std::pair<std::optional<int>, int>>;
    // The immediate call has no earlier value, hence nullopt with 10. Of the four changes only two
    // alter row 0's delay, and each entry's previous value is the next value of the entry before
    // it.
    EXPECT_EQ(heard, (Heard{{std::nullopt, 10}, {10, 12}, {12, 13}}));
}

// Selecting from a provider in error rethrows its error; once it recovers, the dependent rebuilds with the value.
TEST(ProviderSelect, aSelectionOfAFailingProviderRethrowsItsError) {
    bool failing = true;
    const Provider<std::vector<Row>> source{"source", Lifetime::keepAlive(), [&](Ref&) -> std::vector<Row> {
                                                if (failing)
                                                    throw std::runtime_error("no rows");
                                                return {{"a", 7}};
                                            }};
    const Provider<int> first{"first", Lifetime::keepAlive(), [&](Ref& ref) {
                                  return ref.watch(source.select([](const std::vector<Row>& all) { return all[0].delay; }));
                              }};
    ProviderContainer container;
    QList<int> heard;
    auto listening = container.listen(first, [&](int next) { heard << next; });
    EXPECT_THROW(container.read(first), std::runtime_error);

    // The container cannot see this flag change; the invalidation is what makes source run its
    // builder again.
    failing = false;
    container.invalidate(source);

    EXPECT_EQ(container.read(first), 7);
    // Holds 7 alone: the failed first build reached the listener as no value at all.
    EXPECT_EQ(heard, QList<int>{7});
}

namespace {

// Counts its copies: states must reach dependents and listeners without one.
struct Heavy {
    // Shared by all Heavy objects in the process, so a test sets it to zero just before the part
    // it measures.
    static inline int copies = 0;
    std::vector<int> items;

    explicit Heavy(std::vector<int> values) : items(std::move(values)) {}
    Heavy(const Heavy& other) : items(other.items) { ++copies; }
    // Moves stay uncounted; declaring the copy operations would otherwise suppress the implicit
    // moves, and every move would fall back to a counted copy.
    Heavy(Heavy&&) noexcept = default;
    Heavy& operator=(const Heavy& other) {
        items = other.items;
        ++copies;
        return *this;
    }
    Heavy& operator=(Heavy&&) noexcept = default;
    bool operator==(const Heavy&) const = default;
};

class HeavyList : public Notifier<Heavy> {
public:
    Heavy build(Ref&) override { return Heavy({1, 2, 3}); }
    // Replaces the list instead of appending: after push(4) the state is {4}, not {1, 2, 3, 4}.
    // The vector is moved all the way, so the push itself adds nothing to the copy count.
    void push(int value) {
        std::vector<int> items{value};
        setState(Heavy(std::move(items)));
    }
};

} // namespace

// Fans one state change out to ten dependents and ten direct listeners, so a copy made for any one
// of them would show in the counter.
TEST(ProviderSelect, statesReachDependentsAndListenersWithoutACopy) {
    const NotifierProvider<HeavyList> list{"list", Lifetime::keepAlive()};
    const Family<Provider<int>, int> sized{"sized", Lifetime::keepAlive(), [&](Ref& ref, int offset) {
                                               return static_cast<int>(ref.watch(list).items.size()) + offset;
                                           }};
    ProviderContainer container;
    std::vector<Subscription> listening;
    for (int offset = 0; offset < 10; ++offset)
        listening.push_back(container.listen(sized(offset), [](int) {}));
    for (int i = 0; i < 10; ++i)
        listening.push_back(container.listen(list, [](const Heavy&) {}));
    Heavy::copies = 0;

    container.notifier(list).push(4);

    // The list now has one item, so the dependent with offset 9 gives 1 + 9 = 10; before the push
    // it gave 3 + 9 = 12.
    EXPECT_EQ(container.read(sized(9)), 10);
    EXPECT_EQ(Heavy::copies, 0);
}
