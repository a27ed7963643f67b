// A subscription of 200,000 links against one of 2,000, each in a fresh child process of this program running the
// app's logic on the stand-in core from a private home: the add (ProfileRepository::upsertRemote from a loopback
// server, as the add sheet adds a link), a Connect (ConnectionNotifier until Connected) and the proxies page shown
// until its list holds every proxy. Measured: the resident memory of the app's process and of the stand-in then,
// and the longest stall of the GUI thread during the add, the Connect and the page's first fill (the largest gap
// between two ticks of a 5 ms timer, less the 5 ms). Closing lines: the memory of 200,000 against 2,000 as ratios
// (goal: memory bounded by the work: at most 100x, the ratio of the proxies), and the stalls (goal: none past
// 100 ms for the add and the Connect).

#include "bench_support.h"
#include "event_loop_steps.h"
#include "fake_http_server.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_repository.h"
#include "features/proxy/model/proxy_list_model.h"
#include "features/proxy/overview/proxies_overview_page.h"
#include "features/settings/data/config_options.h"
#include "private_home.h"
#include "ratio_reporter.h"
#include "standin_app_run.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Every wait that names no limit of its own gets these 600 s, so a step that hangs ends the child
// with an error instead of blocking the benchmark.
constexpr auto kStepLimit = 600s;

bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kStepLimit) {
    return bench::pumpUntil(condition, limit);
}

template <typename T> std::optional<T> finish(QCoro::Task<T> task) {
    return bench::finish(std::move(task), kStepLimit);
}

using bench::completed;

// The largest gap between two ticks of a 5 ms timer on the GUI thread, less the 5 ms: how long the window could
// not answer.
class StallWatch {
public:
    // The tick handler keeps the longest distance between two ticks. A blocked event loop delivers
    // no tick, so the gap grows by exactly the time it was blocked.
    StallWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        // The default coarse timer may drift by some percent of its interval, and that drift would
        // be counted as a stall.
        timer_.setTimerType(Qt::PreciseTimer);
    }
    void start() {
        longest_ = 0;
        clock_.start();
        // The clock has just restarted at zero, so the first gap runs from start() and work done
        // before the first tick counts too.
        last_ = 0;
        timer_.start(5);
    }
    double stopMs() {
        const qint64 now = clock_.nsecsElapsed();
        // A stall that lasts up to this call has had no tick to record it, so the gap still open
        // is added here.
        longest_ = std::max(longest_, now - last_);
        timer_.stop();
        // The timer's own interval is taken off: a gap of 120 ms gives 115 ms. A gap shorter than
        // 5 ms, as when the watch stops at once, would come out negative and is raised to 0.
        return std::max(0.0, static_cast<double>(longest_) / 1e6 - 5.0);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Builds one link per line, with id, host and name all derived from i so that no two links are
// equal. The id's last group is 100000000000 + i, which stays at 12 digits: i = 7 gives
// 100000000007.
QByteArray subscription(int links) {
    QByteArray body;
    body.reserve(links * 80);
    for (int i = 0; i < links; ++i)
        body += "vless://0b1c2d3e-0000-4000-8000-" + QByteArray::number(100000000000LL + i) + "@h" +
                QByteArray::number(i) + ".example.com:443?type=tcp&security=tls#node-" + QByteArray::number(i) + "\n";
    return body;
}

// The stand-in companion: this process's child of that name.
qint64 companionPid() {
    // Linux lists each process as a numbered folder under /proc, and its status file names the
    // parent. Comparing that parent with our own pid leaves out a core started by another program.
    // The result is 0 when there is no such child.
    const QString self = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile status(QStringLiteral("/proc/") + entry + QStringLiteral("/status"));
        // A process may end between the listing and this open, so a missing status file is passed
        // over.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        QByteArray name;
        QByteArray parent;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                name = line.mid(5).trimmed();
            else if (line.startsWith("PPid:"))
                parent = line.mid(5).trimmed();
        }
        // The kernel cuts the name in the status file to 15 characters, so the test is for a
        // prefix.
        if (parent == self.toUtf8() && name.startsWith("korvane-core"))
            return pid;
    }
    return 0;
}

bool connectionIs(testsupport::StandinAppRun& run, const ConnectionStatus& expected) {
    const auto state = run.container().read(connectionNotifierProvider);
    // The pointer refers into the local state, which therefore has to live until the comparison is
    // done. A state without a value matches no expected status.
    const ConnectionStatus* status = state.valueOrNull();
    return status && *status == expected;
}

// One child: every step, then "figures <add ms> <connect ms> <page ms> <app KiB> <core KiB> <rows> <wall ns>".
int runChild(int links) {
    qputenv("KORVANE_STANDIN_FAULTS", "start-delay=0");
    const QByteArray body = subscription(links);
    // The handler holds body by reference and copies it into each response. body is declared first
    // and so outlives the server.
    testsupport::FakeHttpServer server([&body](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse response;
        response.body = body;
        return response;
    });
    testsupport::StandinAppRun run(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"),
                                   testsupport::FakeHttpServer::unusedPort());
    if (!finish(completed(run.start()))) {
        std::fprintf(stderr, "bench_large_subscription: the start-up failed\n");
        return 1;
    }
    finish(completed(run.container().notifier(ConfigOptions::serviceMode).update(ServiceMode::proxy)));
    const auto repository = finish(run.container().future(profileRepositoryProvider));
    if (!repository)
        return 1;
    const auto keepNotifier = run.container().listen(connectionNotifierProvider, [](const auto&) {});
    // The notifier has to settle before the watch starts, or its own start-up would be counted in
    // the add.
    if (!pumpUntil([&] { return connectionIs(run, Disconnected{}); }))
        return 1;

    StallWatch watch;
    QElapsedTimer wall;
    // The wall time runs once across the add, the Connect and the page. The app's start-up and the
    // building of the body lie before it.
    wall.start();
    watch.start();
    UpsertRemoteOptions options;
    options.activate = true;
    // upsertRemote returns something callable, and the second pair of parentheses yields the task
    // that finish waits for.
    const auto added = finish((*repository)->upsertRemote(server.url(QStringLiteral("/sub")), options)());
    const double addStall = watch.stopMs();
    // Two failures are told apart by the two tests: the outer value is missing when the task gave
    // no result, the inner one when the add itself failed.
    if (!added || !*added) {
        std::fprintf(stderr, "bench_large_subscription: the subscription was not added\n");
        return 1;
    }

    watch.start();
    bool toggled = false;
    // The lambda takes its references as parameters and captures nothing. A coroutine does not
    // keep its lambda object alive, and this one is a temporary that is gone after the statement,
    // so captures would dangle at the first resume. The task is kept in toggle while the loop
    // below drives it.
    auto toggle = [](testsupport::StandinAppRun& app, bool& flag) -> QCoro::Task<void> {
        QCoro::Task<void> toggling = app.container().notifier(connectionNotifierProvider).toggleConnection();
        co_await toggling;
        flag = true;
    }(run, toggled);
    // Both are needed: the flag shows that the toggle has returned, the status that the connection
    // is really up.
    if (!pumpUntil([&] { return toggled && connectionIs(run, Connected{}); })) {
        std::fprintf(stderr, "bench_large_subscription: no Connected in time\n");
        return 1;
    }
    const double connectStall = watch.stopMs();

    // Started ahead of the window, so that building the page counts towards its first fill.
    watch.start();
    int rows = 0;
    {
        // The window owns the page, and the enclosing block destroys both before run.stop() takes
        // down the app they read from.
        QWidget window;
        window.resize(1000, 720);
        auto* page = new ProxiesOverviewPage(run.container(), &window);
        page->resize(window.size());
        window.show();
        // A timeout is not an error here: the rows reached are printed, and the parent reports a
        // shortfall.
        pumpUntil([&] { return page->listModel()->rowCount() >= links; }, 300s);
        QCoreApplication::processEvents();
        rows = page->listModel()->rowCount();
        const double pageStall = watch.stopMs();
        const qint64 nanoseconds = wall.nsecsElapsed();
        std::printf("figures %.3f %.3f %.3f %ld %ld %d %lld\n", addStall, connectStall, pageStall, bench::rssKib(),
                    bench::rssKibOf(companionPid()), rows, static_cast<long long>(nanoseconds));
        std::fflush(stdout);
    }
    finish(completed(run.stop()));
    return 0;
}

// The result of one child. The child prints memory in KiB, and runSize converts it to MiB.
struct Figures {
    double addStallMs = 0, connectStallMs = 0, pageStallMs = 0;
    double appMiB = 0, coreMiB = 0;
};
// Keyed by the number of links, with one entry per successful run; printSummary takes its medians
// from here.
std::map<int, std::vector<Figures>> gFigures;

void runSize(benchmark::State& state, int links) {
    for (auto _ : state) {
        QProcess child;
        // Error messages pass through to the terminal, while standard output stays captured for
        // the figures line.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::number(links)});
        // The limit is 600,000 ms * 3, or 30 minutes, because the child has several steps that may
        // each use up kStepLimit.
        if (!child.waitForFinished(static_cast<int>(std::chrono::milliseconds(kStepLimit).count() * 3)) ||
            child.exitCode() != 0) {
            child.kill();
            child.waitForFinished(5'000);
            state.SkipWithError("the child did not finish");
            return;
        }
        Figures figures;
        long appKib = 0, coreKib = 0;
        int rows = 0;
        long long nanoseconds = 0;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("figures "))
                std::sscanf(line.constData(), "figures %lf %lf %lf %ld %ld %d %lld", &figures.addStallMs,
                            &figures.connectStallMs, &figures.pageStallMs, &appKib, &coreKib, &rows, &nanoseconds);
        }
        // The wall time is the last field of the scan, so a positive value also proves that the
        // six before it were read. It stays 0 when the line is missing or cut short.
        if (nanoseconds <= 0) {
            state.SkipWithError("the child gave no figures");
            return;
        }
        if (rows < links)
            std::fprintf(stderr, "bench_large_subscription: the page listed %d of %d proxies\n", rows, links);
        figures.appMiB = static_cast<double>(appKib) / 1024.0;
        figures.coreMiB = static_cast<double>(coreKib) / 1024.0;
        gFigures[links].push_back(figures);
        // The child's own measure is reported, which leaves out launching the process and starting
        // the app.
        state.SetIterationTime(static_cast<double>(nanoseconds) / 1e9);
        state.counters["add_stall_ms"] = figures.addStallMs;
        state.counters["connect_stall_ms"] = figures.connectStallMs;
        state.counters["page_stall_ms"] = figures.pageStallMs;
        state.counters["app_MiB"] = figures.appMiB;
        state.counters["core_MiB"] = figures.coreMiB;
    }
}

void BM_Subscription200k(benchmark::State& state) {
    runSize(state, 200'000);
}
void BM_Subscription2k(benchmark::State& state) {
    runSize(state, 2'000);
}

// One iteration is one whole child; left to itself the library would choose the count. More
// samples come from repetitions.
BENCHMARK(BM_Subscription200k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Subscription2k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Sorts its own copy. With an even count it takes the upper of the two middle values: 1, 2, 3, 4
// gives 3.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void printSummary() {
    const auto pick = [](int links, double Figures::*field) {
        std::vector<double> values;
        for (const Figures& figures : gFigures[links])
            values.push_back(figures.*field);
        return median(values);
    };
    // Without a successful run of both sizes, as when a filter leaves one out, there is nothing to
    // compare and nothing is printed.
    const std::size_t runs = std::min(gFigures[200'000].size(), gFigures[2'000].size());
    if (runs == 0)
        return;
    for (const auto& [name, field] : {std::pair{"app", &Figures::appMiB}, std::pair{"stand-in", &Figures::coreMiB}}) {
        const double large = pick(200'000, field);
        const double small = pick(2'000, field);
        std::printf("%s resident memory after Connect and the proxies page: 200,000 links median %.1f MiB, 2,000 links "
                    "%.1f MiB, ratio %.2fx (the proxies 100x) over %zu runs\n",
                    name, large, small, small > 0 ? large / small : 0.0, runs);
    }
    for (const auto& [name, field] : {std::pair{"add", &Figures::addStallMs},
                                      std::pair{"Connect", &Figures::connectStallMs},
                                      std::pair{"proxies page's first fill", &Figures::pageStallMs}})
        std::printf("longest GUI-thread stall of the %s: 200,000 links median %.1f ms, 2,000 links %.1f ms\n", name,
                    pick(200'000, field), pick(2'000, field));
}

} // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform on construction. The child inherits the
    // setting, and a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The child is recognised before the benchmark library sees the arguments, as --child is not
    // one of its flags.
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        const int links = std::atoi(argv[2]);
        // Before anything reads the standard folders (QApplication included).
        testsupport::PrivateHome home;
        QApplication app(argc, argv);
        return runChild(links);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Wall time is compared because the work happens in the children, where this process's CPU
    // time would not show it.
    RatioReporter reporter({{"BM_Subscription200k", "BM_Subscription2k",
                             "200,000 links against 2,000: add, Connect and the proxies page, wall", "run"}},
                           RatioReporter::Time::Wall);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
