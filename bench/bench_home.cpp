// Home's GUI-thread costs: the connect button's paint and one frame of the whole page while connected at 1440×900
// (against a plain QWidget fill of the same size), one statistics update of the status card (1 Hz in use), and the
// idle cost of a window whose ambient motion is allowed once the motion has gone to sleep (30 s of thread CPU).
// Goals: a frame ≤ 4 ms, a statistics update ≤ 0.5 ms, idle ≤ 1 % of a core.
// Also the connected home left alone in a shown window (the rays turning, the glow pulsing) against the same window
// showing a still page, process CPU over 60 s each (QUILLMARSH_BENCH_IDLE_SECONDS to change it). Goal: ≤ 2 % of a
// core. Run it under a real X server (QT_QPA_PLATFORM=xcb) to count the frames' way to the screen too.
#include "async/behavior_subject.h"
#include "core/ambient/ambient.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/widget/ambient/skeleton.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/home/widget/home_page.h"
#include "features/home/widget/orvik_connection_button.h"
#include "features/home/widget/status_card.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/data/proxy_repository_provider.h"
#include "features/stats/data/stats_repository.h"
#include "gen/translations.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <ctime>

namespace {

class FixedConnection final : public ConnectionNotifier {
public:
    explicit FixedConnection(bool connected)
        : connected_(connected) {}
    QCoro::Task<ConnectionStatus> build(platform::Ref) override {
        if (connected_)
            co_return Connected{};
        co_return Disconnected{};
    }

private:
    bool connected_;
};

class QuietProxies final : public ProxyRepository {
public:
    Events<OutboundGroupHandle> watchProxies() override { return {}; }
    Events<kcore::OutboundGroupList> watchActiveProxies() override { return active.stream(); }
    Task<Unit> selectProxy(QString, QString) override { return ok(); }
    Task<Unit> urlTest(QString) override { return ok(); }
    Task<Unit> urlTestProxies(QStringList) override { return ok(); }
    Task<Unit> uploadTest(QString, qint64) override { return ok(); }
    Task<Unit> downloadTest(QString, qint64) override { return ok(); }
    Task<Unit> clearSpeedTests() override { return ok(); }
    Task<Unit> startDeepSearch(QString) override { return ok(); }
    static Task<Unit> ok() {
        return []() -> QCoro::Task<platform::Result<Unit, ProxyFailure>> { co_return platform::unit; };
    }
    platform::BehaviorSubject<platform::Result<kcore::OutboundGroupList, ProxyFailure>> active;
};

class SubjectStats final : public StatsRepository {
public:
    platform::Stream<platform::Result<kcore::SystemInfo, StatsFailure>> watchStats() override {
        return source.stream();
    }
    platform::BehaviorSubject<platform::Result<kcore::SystemInfo, StatsFailure>> source;
};

// A connected home against the stand-in data: one exit in Germany with a valid delay.
struct ConnectedHome {
    explicit ConnectedHome(bool connected = true) {
        kcore::OutboundGroupList list;
        auto* group = list.add_items();
        group->set_tag("select");
        auto* item = group->add_items();
        item->set_tag("Berlin");
        item->set_url_test_delay(142);
        item->mutable_ipinfo()->set_ip("203.0.113.41");
        item->mutable_ipinfo()->set_country_code("DE");
        proxies->active.add(list);
        container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(
                sharedPreferencesProvider,
                platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(std::make_shared<MemoryKeyValueStore>())),
            platform::overrideWith(connectionNotifierProvider,
                                   [connected] { return std::make_unique<FixedConnection>(connected); }),
            platform::overrideWithValue(proxyRepositoryProvider, std::shared_ptr<ProxyRepository>(proxies)),
            platform::overrideWithValue(statsRepositoryProvider, std::shared_ptr<StatsRepository>(stats)),
            platform::overrideWithValue(activeProfileProvider,
                                        platform::AsyncValue<std::optional<ProfileEntity>>::data(std::nullopt)),
            platform::overrideWithValue(hasAnyProfileProvider, platform::AsyncValue<bool>::data(true)),
            platform::overrideWith(translationsProvider,
                                   [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   })});
        container->read(translationsProvider);
        QElapsedTimer settle;
        settle.start();
        while (!container->read(translationsProvider).valueOrNull() && settle.elapsed() < 2000)
            QCoreApplication::processEvents();
        page = std::make_unique<HomePage>(*container);
        page->resize(1440, 900);
        page->show();
        settle.restart();
        while (settle.elapsed() < 1200)
            QCoreApplication::processEvents();
    }

    std::shared_ptr<QuietProxies> proxies = std::make_shared<QuietProxies>();
    std::shared_ptr<SubjectStats> stats = std::make_shared<SubjectStats>();
    std::unique_ptr<platform::ProviderContainer> container;
    std::unique_ptr<HomePage> page;
};

void BM_ConnectButtonPaint(benchmark::State& state) {
    OrvikConnectionButton button(200);
    button.setLook(OrvikLook::connected);
    QImage frame(button.size(), QImage::Format_ARGB32_Premultiplied);
    button.render(&frame);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        button.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_HomeFrameConnected(benchmark::State& state) {
    ConnectedHome home;
    QImage frame(home.page->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The rays turn and the glow pulses: every frame repaints the page area behind them.
        QCoreApplication::processEvents();
        home.page->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_PlainFillBaseline(benchmark::State& state) {
    QWidget plain;
    plain.setAutoFillBackground(true);
    plain.resize(1440, 900);
    QImage frame(plain.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        plain.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_StatsUpdate(benchmark::State& state) {
    ConnectedHome home;
    qint64 i = 0;
    for (auto _ : state) {
        kcore::SystemInfo info;
        info.set_downlink(20'000 + (++i % 3000));
        info.set_uplink(2'000 + i % 700);
        home.stats->source.add(info);
        // The labels repaint inside the card.
        home.page->statusCard()->repaint();
    }
}

double threadCpuSeconds() {
    timespec spec{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
    return static_cast<double>(spec.tv_sec) + static_cast<double>(spec.tv_nsec) / 1e9;
}

// The shimmer of a loading view and the home page in one shown window; motion allowed, then left to sleep (10 s),
// then 30 s of the idle event loop. The reported time is GUI-thread CPU per second of wall time (the share of a core).
void BM_AmbientIdleAfterSleep(benchmark::State& state) {
    // Disconnected: the connect button's own rays run only while connected.
    ConnectedHome home(false);
    ShimmerSkeleton shimmer(*home.container, 120, 16, home.page.get());
    shimmer.move(20, 80);
    shimmer.show();
    const auto ambient = home.container->read(ambientProvider);
    ambient->motion.allowAmbientMotion(true);
    // A real event loop that sleeps between events (processEvents with a time limit would spin).
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(10'500);
    for (auto _ : state) {
        const double before = threadCpuSeconds();
        runFor(30'000);
        const double share = (threadCpuSeconds() - before) / 30.0;
        state.SetIterationTime(share);
        state.counters["cpu_percent"] = share * 100;
        state.counters["motion"] = ambient->motion.ambientMotion().value() ? 1 : 0;
    }
}

double processCpuSeconds() {
    timespec spec{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spec);
    return static_cast<double>(spec.tv_sec) + static_cast<double>(spec.tv_nsec) / 1e9;
}

int idleSeconds() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUILLMARSH_BENCH_IDLE_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 60;
}

// One window that shows either the connected home or a still page; both sides of the comparison do the same work
// but for what the home draws: an event loop that sleeps between events, in the same shown window.
void connectedWindowIdle(benchmark::State& state, bool home) {
    ConnectedHome connected;
    QStackedWidget window;
    auto* still = new QWidget(&window);
    still->setAutoFillBackground(true);
    window.addWidget(connected.page.get());
    window.addWidget(still);
    window.resize(1000, 760);
    window.setCurrentIndex(home ? 0 : 1);
    window.show();
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(1500);
    const int seconds = idleSeconds();
    for (auto _ : state) {
        // The whole process: Qt spreads large fills over its own worker threads.
        const double before = processCpuSeconds();
        runFor(seconds * 1000);
        const double share = (processCpuSeconds() - before) / seconds;
        state.SetIterationTime(share);
        state.counters["cpu_percent"] = share * 100;
        state.counters["animating"] = connected.page->button()->animating() ? 1 : 0;
    }
    window.removeWidget(connected.page.get());
    connected.page->setParent(nullptr);
}

void BM_ConnectedHomeIdle(benchmark::State& state) {
    connectedWindowIdle(state, true);
}

void BM_StillPageIdle(benchmark::State& state) {
    connectedWindowIdle(state, false);
}

BENCHMARK(BM_ConnectButtonPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HomeFrameConnected)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFillBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatsUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AmbientIdleAfterSleep)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectedHomeIdle)->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillPageIdle)->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(
        argc, argv,
        {{"BM_HomeFrameConnected", "BM_PlainFillBaseline", "home frame vs plain fill", "frame"},
         {"BM_ConnectButtonPaint", "BM_PlainFillBaseline", "button paint vs plain fill", "frame"}});
}
