// The provider container at the size of large lists (1k, 10k, 50k items), each figure next to plain code doing the
// same work: disposal, one item changed in a list with selecting or watching dependents, one provider watching every
// member of a family, invalidating one member, a change heard by 100 listeners, and family memory over rounds of
// new arguments.

#include "state/providers.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

using namespace platform;

namespace {

// One row of the benchmark lists. Equality covers both fields, so two rows with the same tag and
// different delays count as different.
struct Outbound {
    QString tag;
    int delay = 0;
    bool operator==(const Outbound&) const = default;
};

// Starting delays repeat from 0 to 499 (item 730 gets 230). The list benchmarks write delays from
// 1000 up, so a written delay cannot equal a starting one.
std::vector<Outbound> outbounds(int count) {
    std::vector<Outbound> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        items.push_back({QStringLiteral("proxy-%1").arg(i), i % 500});
    return items;
}

// Runs the event loop until done() holds (bounded: a benchmark must not hang).
bool runEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The limit of 120 s is tested between event passes, and done() is asked first, so a
        // condition that already holds returns true without touching the event loop.
        if (timer.elapsed() > 120'000)
            return false;
        // This call returns once nothing is pending instead of sleeping, so the loop polls while
        // it waits for work that is due later.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// ---- Disposing every member of a family with the system clock

const Family<Provider<int>, int> disposedMember{"disposedMember", Lifetime::autoDispose(),
                                                [](Ref&, int tag) { return tag; }};

void BM_DisposeAll(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh container per pass, filled while the timer is paused, so the timed part starts
        // with all the members listened to and none yet let go.
        auto container = std::make_unique<ProviderContainer>();
        std::vector<Subscription> listening;
        listening.reserve(static_cast<std::size_t>(count));
        for (int tag = 0; tag < count; ++tag)
            listening.push_back(container->listen(disposedMember(tag), [](int) {}));
        state.ResumeTiming();
        // Dropping the subscriptions leaves the members without listeners. Their disposal finishes
        // through the event loop, so the time covers both this call and the wait for the family's
        // member count to reach zero.
        listening.clear();
        if (!runEventsUntil([] { return disposedMember.memberCount() == 0; }))
            state.SkipWithError("members were not disposed");
        state.PauseTiming();
        // Destroying the container is kept out of the figure. The timer is started again
        // afterwards because the next pass begins by pausing it, and a pause needs a running
        // timer.
        container.reset();
        state.ResumeTiming();
    }
    // One timed pass disposes the whole batch, so the batch size is published with the result;
    // main describes this pair as a cost per member.
    state.counters["per"] = count;
}

struct PlainMember {
    int value;
    std::function<void()> onDispose;
};

// The plain counterpart: a callback call and a map erase per member, with the map built while the
// timer is paused. No event loop is involved.
void BM_DisposeAllPlain(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    int disposed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unordered_map<int, std::unique_ptr<PlainMember>> members;
        for (int tag = 0; tag < count; ++tag)
            members.emplace(tag, std::make_unique<PlainMember>(PlainMember{tag, [&disposed] { ++disposed; }}));
        state.ResumeTiming();
        // The loop header has no increment because erase invalidates the current iterator and
        // returns the next one. The callback has to run before the erase, which destroys the
        // member together with its std::function.
        for (auto it = members.begin(); it != members.end();) {
            it->second->onDispose();
            it = members.erase(it);
        }
        benchmark::DoNotOptimize(disposed);
    }
    state.counters["per"] = count;
}

// ---- One item changed in a list of N, with N/10 dependents each reading one item

template <typename List>
class ListNotifier : public Notifier<List> {
public:
    explicit ListNotifier(int count) : count_(count) {}
    // The rows are made as a std::vector and copied through iterators, which lets the same code
    // fill either list type.
    List build(Ref&) override {
        const auto items = outbounds(count_);
        return List(items.begin(), items.end());
    }
    // Publishes a changed copy and leaves the current list as it was. For std::vector the copy on
    // the first line duplicates all rows; a QList shares its data at that point and duplicates the
    // rows at the non-const next[index]. Either way one change costs time in proportion to the
    // list. The index is not range-checked, so callers must keep it below the count.
    void setDelay(int index, int delay) {
        List next = this->state();
        next[index].delay = delay;
        this->setState(std::move(next));
    }

private:
    int count_;
};

using VectorList = ListNotifier<std::vector<Outbound>>;
using QtList = ListNotifier<QList<Outbound>>;

// Counts runs of the itemDelay builder. It is shared by all the list benchmarks, so runListChange
// sets it back to zero before its timed loop.
int rebuilds = 0;

struct ListSetup {
    // How a dependent reads its item: select watches just the delay of one row, while the two
    // watch modes depend on the whole list and pick the row afterwards.
    enum class Read { select, vectorWatch, qlistWatch };
};

template <typename N>
void runListChange(benchmark::State& state, ListSetup::Read read) {
    const int count = static_cast<int>(state.range(0));
    // Dependent d reads item d * 10, so 1,000 items give 100 dependents on items 0, 10, ... 990.
    // The count must be at least 10, or the modulo in the loop below would divide by zero.
    const int dependents = count / 10;
    const NotifierProvider<N> list{"list", Lifetime::keepAlive(), [count] { return std::make_unique<N>(count); }};
    // The builder captures list and read by reference, so both must outlive any container that can
    // still run it.
    const Family<Provider<int>, int> itemDelay{"itemDelay", Lifetime::keepAlive(), [&](Ref& ref, int index) {
                                                   ++rebuilds;
                                                   if (read == ListSetup::Read::select) {
                                                       return ref.watch(list.select(
                                                           [index](const auto& all) { return all[index].delay; }));
                                                   }
                                                   // The mode is tested at run time, so both reads must
                                                   // compile for both list types, which works because
                                                   // each has at() and operator[]. On a QList, at() is
                                                   // the read that cannot detach, whereas operator[] on
                                                   // a non-const shared list would copy all the rows.
                                                   if (read == ListSetup::Read::qlistWatch)
                                                       return ref.watch(list).at(index).delay;
                                                   return ref.watch(list)[index].delay;
                                               }};
    {
        // The enclosing block ends the subscriptions first and then the container, while list and
        // itemDelay still exist.
        ProviderContainer container;
        std::vector<Subscription> listening;
        for (int d = 0; d < dependents; ++d)
            listening.push_back(container.listen(itemDelay(d * 10), [](int) {}));
        auto& notifier = container.notifier(list);
        // Listening has already built the dependents once; clearing the counter here leaves those
        // first builds out of the average.
        rebuilds = 0;
        int turn = 0;
        for (auto _ : state) {
            // Walks over the items that have a dependent. With 100 dependents, turn 103 changes
            // item 30 to delay 1103. As the written delay grows with each turn, a change is a real
            // one even when the walk comes round to the same item again.
            const int index = (turn % dependents) * 10;
            notifier.setDelay(index, 1000 + turn);
            ++turn;
        }
        state.counters["rebuilt per change"] = static_cast<double>(rebuilds) / static_cast<double>(turn);
    }
}

void BM_ListChangeSelect(benchmark::State& state) {
    runListChange<VectorList>(state, ListSetup::Read::select);
}
void BM_ListChangeVectorWatch(benchmark::State& state) {
    runListChange<VectorList>(state, ListSetup::Read::vectorWatch);
}
void BM_ListChangeQListWatch(benchmark::State& state) {
    runListChange<QtList>(state, ListSetup::Read::qlistWatch);
}

// Plain: a new list with the item changed, each dependent compares its item and recomputes when it changed.
void BM_ListChangePlain(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int dependents = count / 10;
    auto items = outbounds(count);
    // The delay each dependent saw last, which stands in for the container's change detection.
    std::vector<int> last(static_cast<std::size_t>(dependents));
    std::vector<std::function<void(int)>> onChange(static_cast<std::size_t>(dependents));
    int heard = 0;
    for (int d = 0; d < dependents; ++d) {
        last[static_cast<std::size_t>(d)] = items[static_cast<std::size_t>(d) * 10].delay;
        onChange[static_cast<std::size_t>(d)] = [&heard](int) { ++heard; };
    }
    int turn = 0;
    for (auto _ : state) {
        const int index = (turn % dependents) * 10;
        // The full copy is deliberate work: it matches the new list that setDelay makes for a
        // change.
        auto next = items;
        next[static_cast<std::size_t>(index)].delay = 1000 + turn;
        items = std::move(next);
        // All dependents compare their item although one item changed, so a turn costs count / 10
        // comparisons and one callback.
        for (std::size_t d = 0; d < last.size(); ++d) {
            const int now = items[d * 10].delay;
            if (now != last[d]) {
                last[d] = now;
                onChange[d](now);
            }
        }
        ++turn;
    }
    benchmark::DoNotOptimize(heard);
}

// ---- One provider watching every member of a family, rebuilt

const Family<Provider<int>, QString> watchedMember{"watchedMember", Lifetime::autoDispose(),
                                                   [](Ref&, const QString& tag) { return static_cast<int>(tag.size()); }};

// Declared ahead because the benchmarks just below need it, while the definition sits with the
// tag-keyed ones.
QStringList tags(int count);

void BM_WatchAllMembers(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QStringList all = tags(count);
    // The builder reads the tags by reference on each rebuild. They are declared before the
    // container, so they are still there when it is destroyed.
    const Provider<long long> total{"total", Lifetime::keepAlive(), [&all](Ref& ref) {
                                        long long sum = 0;
                                        for (const QString& tag : all)
                                            sum += ref.watch(watchedMember(tag));
                                        return sum;
                                    }};
    ProviderContainer container;
    auto listening = container.listen(total, [](long long) {});
    // The subscription above is held for the whole loop, so total has a listener whenever it is
    // invalidated. No events are processed here, so the time is that of the invalidate call
    // itself.
    for (auto _ : state)
        container.invalidate(total);
}

// Plain: the per-tag values in a hash map, summed by looking each tag up.
void BM_WatchAllMembersPlain(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QStringList all = tags(count);
    std::unordered_map<QString, int> values;
    for (const QString& tag : all)
        values.emplace(tag, static_cast<int>(tag.size()));
    for (auto _ : state) {
        long long sum = 0;
        // The result of find is used without a check for end(), which holds because the map was
        // filled from this same list of tags.
        for (const QString& tag : all)
            sum += values.find(tag)->second;
        benchmark::DoNotOptimize(sum);
    }
}

// ---- Invalidating one member of a family keyed by tag

const Family<Provider<int>, QString> tagDelay{"tagDelay", Lifetime::autoDispose(),
                                              [](Ref&, const QString& tag) { return static_cast<int>(tag.size()); }};

// The turn-th of `count` items, visited in a scattered order as rows of a large list change.
qsizetype spread(int turn, int count) {
    // The product is formed in 64 bits because an int would overflow past turn 271,181. 7919
    // shares no factor with 1,000, 10,000 or 50,000, so count turns in a row visit each index
    // once: with 1,000 items, turns 0, 1 and 2 give 0, 919 and 838. The count must not be zero.
    return static_cast<qsizetype>((static_cast<std::uint64_t>(turn) * 7919u) % static_cast<std::uint64_t>(count));
}

QStringList tags(int count) {
    QStringList result;
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result << QStringLiteral("proxy-%1").arg(i);
    return result;
}

// The builder returns the length of the tag, so a rebuilt member gets the value it had before.
// Looking the member up by its tag is part of the timed work, as the hash lookup is in the plain
// version.
void BM_InvalidateMember(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QStringList all = tags(count);
    ProviderContainer container;
    std::vector<Subscription> listening;
    for (const QString& tag : all)
        listening.push_back(container.listen(tagDelay(tag), [](int) {}));
    int turn = 0;
    for (auto _ : state)
        container.invalidate(tagDelay(all[spread(turn++, count)]));
}

struct PlainTagged {
    std::function<int()> build;
    int value;
    std::function<void(int)> listener;
};

void BM_InvalidateMemberPlain(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QStringList all = tags(count);
    std::unordered_map<QString, PlainTagged> members;
    int heard = 0;
    for (const QString& tag : all) {
        const int size = static_cast<int>(tag.size());
        members.emplace(tag, PlainTagged{[size] { return size; }, size, [&heard](int) { ++heard; }});
    }
    int turn = 0;
    for (auto _ : state) {
        auto& member = members.find(all[spread(turn++, count)])->second;
        const int next = member.build();
        // build returns the stored size again, so the comparison fails on each turn and the
        // listener is not called. The figure is the lookup, the rebuild and the comparison.
        if (next != member.value) {
            member.value = next;
            member.listener(next);
        }
    }
    benchmark::DoNotOptimize(heard);
}

// ---- One change heard by 100 listeners

class Count : public Notifier<int> {
public:
    int build(Ref&) override { return 0; }
    void set(int value) { setState(value); }
};

// The number of listeners comes from the registered argument. Values count up from 1 while build
// starts at 0, so no update repeats the previous value.
void BM_HundredListeners(benchmark::State& state) {
    const NotifierProvider<Count> count{"count", Lifetime::keepAlive()};
    ProviderContainer container;
    long long heard = 0;
    std::vector<Subscription> listening;
    for (int i = 0; i < state.range(0); ++i)
        listening.push_back(container.listen(count, [&heard](const std::optional<int>&, int next) { heard += next; }));
    auto& notifier = container.notifier(count);
    int value = 0;
    for (auto _ : state)
        notifier.set(++value);
    benchmark::DoNotOptimize(heard);
}

void BM_HundredListenersPlain(benchmark::State& state) {
    // The sum needs 64 bits: with 100 listeners, n updates add up to 50 * n * (n + 1), which
    // passes the range of a 32-bit int at update 6,554.
    long long heard = 0;
    std::vector<std::function<void(const std::optional<int>&, const int&)>> listeners;
    for (int i = 0; i < state.range(0); ++i)
        listeners.push_back([&heard](const std::optional<int>&, const int& next) { heard += next; });
    int value = 0;
    for (auto _ : state) {
        // The old value is copied before the increment, so the first pass hands listeners 0 as
        // previous and 1 as next, in the same form as the container's listeners.
        const std::optional<int> previous = value;
        const int next = ++value;
        for (const auto& listener : listeners)
            listener(previous, next);
    }
    benchmark::DoNotOptimize(heard);
}

// The disposal pair runs a fixed five passes. Otherwise the library would choose the number from
// the timed part alone, without regard to the long paused setup. The function names registered
// here are repeated as strings in main and have to be changed together.
BENCHMARK(BM_DisposeAll)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisposeAllPlain)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListChangeSelect)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListChangeVectorWatch)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListChangeQListWatch)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListChangePlain)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WatchAllMembers)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WatchAllMembersPlain)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvalidateMember)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_InvalidateMemberPlain)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HundredListeners)->Arg(100)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HundredListenersPlain)->Arg(100)->Unit(benchmark::kNanosecond);

// Heap in use after each of five rounds of 50,000 new family arguments, listened to and let go.
const Family<Provider<int>, QString> roundMember{"roundMember", Lifetime::autoDispose(),
                                                 [](Ref&, const QString& tag) { return static_cast<int>(tag.size()); }};

// One container lives through all the rounds, so anything it keeps for arguments that were let go
// adds up and shows as growth. Returns false if a round's members are not disposed in time.
bool reportFamilyMemory() {
    constexpr int kRounds = 5;
    constexpr int kArguments = 50'000;
    ProviderContainer container;
    std::vector<double> inUseMb;
    for (int round = 0; round < kRounds; ++round) {
        {
            // The inner scope ends the round's subscriptions before the wait below; while they
            // were held, the members would still be listened to. The round number is part of each
            // tag, so no argument comes back in a later round.
            std::vector<Subscription> listening;
            listening.reserve(kArguments);
            for (int i = 0; i < kArguments; ++i)
                listening.push_back(
                    container.listen(roundMember(QStringLiteral("r%1-proxy-%2").arg(round).arg(i)), [](int) {}));
        }
        if (!runEventsUntil([] { return roundMember.memberCount() == 0; }))
            return false;
        // Gives free heap pages back to the system. The figure taken next, uordblks, counts
        // allocated bytes and leaves out free ones that the allocator still holds.
        malloc_trim(0);
        inUseMb.push_back(static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0));
    }
    // Growth is measured from the end of the first round, so what is allocated once and kept from
    // then on does not count.
    std::printf("family memory, %d rounds of %d new arguments: heap in use %.2f MB after the first, %.2f MB after "
                "the last, growth %.2f MB\n",
                kRounds, kArguments, inUseMb.front(), inUseMb.back(), inUseMb.back() - inUseMb.front());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The application object must exist before the event loop is run, which both the disposal
    // benchmark and the memory report do.
    QCoreApplication app(argc, argv);
    // Takes the flags it knows out of argv, so whatever the next check finds is a mistyped or
    // foreign argument and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Each entry names a container benchmark, its plain counterpart and the text for the pair. The
    // three list-change variants share one counterpart, since the plain work is the same for them.
    PairedRatioReporter reporter({
        {"BM_DisposeAll", "BM_DisposeAllPlain", "dispose every family member, system clock, per member"},
        {"BM_ListChangeSelect", "BM_ListChangePlain", "one item changed, N/10 dependents selecting their item"},
        {"BM_ListChangeVectorWatch", "BM_ListChangePlain", "one item changed, N/10 dependents watching a std::vector"},
        {"BM_ListChangeQListWatch", "BM_ListChangePlain", "one item changed, N/10 dependents watching a QList (.at)"},
        {"BM_WatchAllMembers", "BM_WatchAllMembersPlain", "one provider watching N family members, rebuild"},
        {"BM_InvalidateMember", "BM_InvalidateMemberPlain", "family of N: invalidate one member"},
        {"BM_HundredListeners", "BM_HundredListenersPlain", "one notifier update heard by listeners"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    // Runs after the benchmarks and their summary, so its allocations cannot disturb the timings.
    // Its result decides the exit code: 1 when a round did not finish disposing.
    const bool memory = reportFamilyMemory();
    benchmark::Shutdown();
    return memory ? 0 : 1;
}
