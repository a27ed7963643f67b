// The proxies page with 50,000 outbounds: one stream update a second changing 1 % of the rows (goal: at most 10 ms
// of GUI-thread time, and at most 3x a bare list model receiving the same row changes), the first show of the page
// (goal: within 300 ms), the memory each outbound row costs, and the heap allocations of a painted frame while the
// full list scrolls (goal: none that grows with the list; counted by this program's own operator new).
#include "async/behavior_subject.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/data/proxy_repository_provider.h"
#include "features/proxy/model/proxy_list_model.h"
#include "features/proxy/overview/proxies_overview_page.h"
#include "features/proxy/widget/proxy_grid_view.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <new>
#include <string>

// Every heap allocation of the program is counted, so a painted frame can be checked for them.
namespace {
std::atomic<long> allocations{0};
}
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

constexpr int kOutbounds = 50'000;
constexpr int kChanged = kOutbounds / 100;

using GroupEvent = platform::Result<OutboundGroupHandle, ProxyFailure>;

// Only the group stream is used by the page.
class GroupRepository final : public ProxyRepository {
public:
    platform::BehaviorSubject<GroupEvent> groups;

    Events<OutboundGroupHandle> watchProxies() override { return groups.stream(); }
    Events<kcore::OutboundGroupList> watchActiveProxies() override { return {}; }
    Task<Unit> selectProxy(QString, QString) override { return done(); }
    Task<Unit> urlTest(QString) override { return done(); }
    Task<Unit> urlTestProxies(QStringList) override { return done(); }
    Task<Unit> uploadTest(QString, qint64) override { return done(); }
    Task<Unit> downloadTest(QString, qint64) override { return done(); }
    Task<Unit> clearSpeedTests() override { return done(); }
    Task<Unit> startDeepSearch(QString) override { return done(); }

private:
    static Task<Unit> done() {
        return []() -> QCoro::Task<platform::Result<Unit, ProxyFailure>> { co_return platform::unit; };
    }
};

class Running final : public ConnectionNotifier {
public:
    QCoro::Task<ConnectionStatus> build(platform::Ref) override { co_return Connected{}; }
};

// Generation g changes the delays of 1 % of the outbounds against generation g - 1 (those whose index modulo 100 is
// g modulo 100); every other outbound keeps the delay its last change gave it.
kcore::OutboundGroup group(int generation) {
    kcore::OutboundGroup group;
    group.set_tag("select");
    group.set_selected("proxy-0");
    group.mutable_items()->Reserve(kOutbounds);
    const char* codes[] = {"DE", "GB", "FR", "US", "CA", "NL", "TR", "FI"};
    for (int i = 0; i < kOutbounds; ++i) {
        auto* item = group.add_items();
        item->set_tag("proxy-" + std::to_string(i));
        item->set_tag_display(item->tag());
        item->set_type("VLESS");
        item->set_host("node-" + std::to_string(i) + ".example.net");
        item->set_port(443);
        const int lastChange = generation - ((generation - i % 100) % 100 + 100) % 100;
        const int delay = 40 + (i * 37) % 900 + std::max(lastChange, 0);
        item->set_url_test_delay(delay);
        item->set_sort_delay(delay);
        item->mutable_ipinfo()->set_ip("203.0.113.7");
        item->mutable_ipinfo()->set_country_code(codes[i % 8]);
    }
    return group;
}

std::unique_ptr<platform::ProviderContainer> containerFor(const std::shared_ptr<GroupRepository>& repository,
                                                          const std::shared_ptr<MemoryKeyValueStore>& store) {
    return std::make_unique<platform::ProviderContainer>(std::vector{
        platform::overrideWithValue(sharedPreferencesProvider,
                                    platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
        platform::overrideWithValue(proxyRepositoryProvider, std::shared_ptr<ProxyRepository>(repository)),
        platform::overrideWith(connectionNotifierProvider, [] { return std::make_unique<Running>(); }),
    });
}

// The core's order, so an update moves no row: the figure is the cost of the changed rows alone.
std::shared_ptr<MemoryKeyValueStore> unsortedStore() {
    return std::make_shared<MemoryKeyValueStore>(
        QMap<QString, StoredValue>{{QStringLiteral("proxies_sort_mode"), StoredValue(QStringLiteral("unsorted"))}});
}

// Waits, at most 30 s, for the page to list every outbound; a page that never does ends the benchmark.
void settle(ProxiesOverviewPage& page) {
    QDeadlineTimer deadline(30'000);
    while (page.listModel()->rowCount() < kOutbounds) {
        if (deadline.hasExpired())
            qFatal("the proxies page did not list the %d outbounds within 30 s", kOutbounds);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::processEvents();
}

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

void BM_ProxiesPageFirstShow(benchmark::State& state) {
    auto repository = std::make_shared<GroupRepository>();
    repository->groups.add(GroupEvent(shareOutboundGroup(group(0))));
    auto store = unsortedStore();
    for (auto _ : state) {
        auto container = containerFor(repository, store);
        QWidget window;
        window.resize(1000, 720);
        auto* page = new ProxiesOverviewPage(*container, &window);
        page->resize(window.size());
        window.show();
        settle(*page);
        benchmark::DoNotOptimize(page->grab());
    }
}

// The GUI thread's part of an update: the decoded group's hand-off from the stream, the overview notifier, the list
// and grid models, the tile animator and the repaint, and letting go of the previous group. Decoding and
// fingerprinting happen on the stream's reader thread in the app (BM_ReaderThreadDecode), so each group is made
// with the timer paused.
void oneUpdate(benchmark::State& state, std::shared_ptr<MemoryKeyValueStore> store) {
    auto repository = std::make_shared<GroupRepository>();
    repository->groups.add(GroupEvent(shareOutboundGroup(group(0))));
    auto container = containerFor(repository, std::move(store));
    QWidget window;
    window.resize(1000, 720);
    const qint64 before = residentKiB();
    auto* page = new ProxiesOverviewPage(*container, &window);
    page->resize(window.size());
    window.show();
    settle(*page);
    const qint64 after = residentKiB();
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Made on another thread, as the reader thread decodes in the app: the group's memory is not the GUI
        // thread's, so freeing it on the thread pool does not hold up the GUI thread's allocator.
        const int g = ++generation;
        GroupEvent next(std::async(std::launch::async, [g] { return shareOutboundGroup(group(g)); }).get());
        state.ResumeTiming();
        repository->groups.add(std::move(next));
        QCoreApplication::processEvents();
    }
    state.counters["bytes_per_row"] = double(after - before) * 1024 / kOutbounds;
}

void BM_ProxiesPageOneUpdate(benchmark::State& state) {
    oneUpdate(state, unsortedStore());
}

// The same in the default order, by delay: the changed delays move their rows (a layout change each update).
void BM_ProxiesPageOneUpdateSortedByDelay(benchmark::State& state) {
    oneUpdate(state, std::make_shared<MemoryKeyValueStore>());
}

// The reader thread's part of an update: decoding the core's message and sharing its first group with a fingerprint
// per item (off the GUI thread in the app).
void BM_ReaderThreadDecode(benchmark::State& state) {
    kcore::OutboundGroupList list;
    *list.add_items() = group(1);
    const std::string wire = list.SerializeAsString();
    for (auto _ : state) {
        kcore::OutboundGroupList decoded;
        decoded.ParseFromString(wire);
        benchmark::DoNotOptimize(shareFirstGroup(std::move(decoded)));
    }
}

// The same row changes on a list model that holds just the delays, behind a plain list view.
class BareModel final : public QAbstractListModel {
public:
    std::vector<int> delays = std::vector<int>(kOutbounds, 100);
    int rowCount(const QModelIndex& = {}) const override { return kOutbounds; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(delays[static_cast<std::size_t>(index.row())]) : QVariant();
    }
    void change(int generation) {
        for (int i = generation % 100; i < kOutbounds; i += 100) {
            delays[static_cast<std::size_t>(i)] = 40 + generation;
            Q_EMIT dataChanged(index(i), index(i));
        }
    }
};

void BM_BareModelOneUpdateBaseline(benchmark::State& state) {
    QWidget window;
    window.resize(1000, 720);
    auto* view = new QListView(&window);
    view->resize(window.size());
    view->setUniformItemSizes(true);
    auto* model = new BareModel;
    model->setParent(view);
    view->setModel(model);
    window.show();
    QCoreApplication::processEvents();
    int generation = 0;
    for (auto _ : state) {
        model->change(++generation);
        QCoreApplication::processEvents();
    }
}

// Scrolls the whole list three tile rows at a time; each iteration paints one frame. The counters are the heap
// allocations of one painted frame (flags and logos are drawn from caches filled by the first frames; each frame
// brings three rows never painted before) and of a repaint in place.
template <typename View> void scrollFrames(benchmark::State& state, View* view) {
    auto* bar = view->verticalScrollBar();
    // Warm the caches with one pass over a screenful of rows.
    for (int i = 0; i < 8; ++i) {
        bar->setValue(bar->value() + 72 * 3);
        view->viewport()->repaint();
    }
    long counted = 0;
    long frames = 0;
    for (auto _ : state) {
        bar->setValue(bar->value() + 72 * 3 >= bar->maximum() ? 0 : bar->value() + 72 * 3);
        const long before = allocations.load(std::memory_order_relaxed);
        view->viewport()->repaint();
        counted += allocations.load(std::memory_order_relaxed) - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(counted) / double(std::max(1L, frames));
    // Frames that show only rows painted before (a repaint in place).
    const long before = allocations.load(std::memory_order_relaxed);
    for (int i = 0; i < 10; ++i)
        view->viewport()->repaint();
    state.counters["allocs_per_repaint"] = double(allocations.load(std::memory_order_relaxed) - before) / 10;
}

void BM_ProxiesPageScrollFrame(benchmark::State& state) {
    auto repository = std::make_shared<GroupRepository>();
    repository->groups.add(GroupEvent(shareOutboundGroup(group(0))));
    auto container = containerFor(repository, unsortedStore());
    QWidget window;
    window.resize(1000, 720);
    auto* page = new ProxiesOverviewPage(*container, &window);
    page->resize(window.size());
    window.show();
    settle(*page);
    scrollFrames(state, page->grid());
}

void BM_BareListScrollFrameBaseline(benchmark::State& state) {
    QWidget window;
    window.resize(1000, 720);
    auto* view = new QListView(&window);
    view->resize(window.size());
    view->setUniformItemSizes(true);
    auto* model = new BareModel;
    model->setParent(view);
    view->setModel(model);
    window.show();
    QCoreApplication::processEvents();
    scrollFrames(state, view);
}

BENCHMARK(BM_ProxiesPageFirstShow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProxiesPageOneUpdate)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_ProxiesPageOneUpdateSortedByDelay)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ReaderThreadDecode)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareModelOneUpdateBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxiesPageScrollFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareListScrollFrameBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(
        argc, argv,
        {{"BM_ProxiesPageOneUpdate", "BM_BareModelOneUpdateBaseline", "1 % of 50,000 outbounds changed", "update"},
         {"BM_ProxiesPageScrollFrame", "BM_BareListScrollFrameBaseline",
          "one painted frame while scrolling 50,000 outbounds", "frame"}});
}
