// The connect button's round trip on the stand-in core: ConnectionNotifier.toggleConnection until Connected, then
// again until Disconnected, in an app run from a private home (start-up steps, database, core service, a profile
// added from a loopback subscription). Measured: wall time and GUI-thread busy time (CPU time of the main thread,
// which runs every step of the app) per round trip, next to the stand-in's own round trip through raw gRPC on the
// same mutual-TLS channel: Start until the status stream says STARTED, Stop until it says STOPPED. The stand-in runs
// with start-delay=0: its usual 300 ms of STARTING (there so that listeners see that state) was most of both round
// trips and hid the client's own cost in the ratio. Goal: at most 1.5x in wall time.

#include "core/directories/app_directories.h"
#include "event_loop_steps.h"
#include "fake_http_server.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_path_resolver.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_options.h"
#include "korvanecore/core_interface/core_interface_desktop.h"
#include "private_home.h"
#include "ratio_reporter.h"
#include "standin_app_run.h"

#include <QApplication>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <kcore.grpc.pb.h>

namespace {

using namespace std::chrono_literals;

constexpr auto kStepLimit = 60s;

testsupport::StandinAppRun* gRun = nullptr;
QString gConfigPath;
QString gConfigName;

bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kStepLimit) {
    return bench::pumpUntil(condition, limit);
}

template <typename T> std::optional<T> finish(QCoro::Task<T> task) {
    return bench::finish(std::move(task), kStepLimit);
}

using bench::completed;

bool statusIs(const ConnectionStatus& expected) {
    const auto state = gRun->container().read(connectionNotifierProvider);
    const ConnectionStatus* status = state.valueOrNull();
    return status && *status == expected;
}

// Toggles and waits for the status; the toggle's task is awaited too.
bool toggleUntil(const ConnectionStatus& expected) {
    bool toggled = false;
    auto toggle = [](bool& flag) -> QCoro::Task<void> {
        // Named before it is awaited: g++ 12 may destroy temporaries of a co_await expression twice.
        QCoro::Task<void> toggling = gRun->container().notifier(connectionNotifierProvider).toggleConnection();
        co_await toggling;
        flag = true;
    }(toggled);
    return pumpUntil([&] { return toggled && statusIs(expected); });
}

void BM_NotifierConnectDisconnect(benchmark::State& state) {
    double connectMs = 0;
    double disconnectMs = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        if (!toggleUntil(Connected{})) {
            state.SkipWithError("no Connected in time");
            return;
        }
        const auto connected = std::chrono::steady_clock::now();
        if (!toggleUntil(Disconnected{})) {
            state.SkipWithError("no Disconnected in time");
            return;
        }
        connectMs += std::chrono::duration<double, std::milli>(connected - started).count();
        disconnectMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - connected).count();
    }
    state.counters["connect_ms"] = benchmark::Counter(connectMs, benchmark::Counter::kAvgIterations);
    state.counters["disconnect_ms"] = benchmark::Counter(disconnectMs, benchmark::Counter::kAvgIterations);
}

// Reads the status stream until it reports `wanted`.
bool readUntil(grpc::ClientReaderInterface<kcore::CoreInfoResponse>& reader, kcore::CoreStates wanted) {
    kcore::CoreInfoResponse reply;
    while (reader.Read(&reply)) {
        if (reply.core_state() == wanted)
            return true;
    }
    return false;
}

void BM_RawStartStop(benchmark::State& state) {
    auto* desktop = dynamic_cast<CoreInterfaceDesktop*>(&gRun->coreService()->coreInterface());
    if (!desktop || !desktop->channel()) {
        state.SkipWithError("no channel to the core");
        return;
    }
    auto stub = kcore::Core::NewStub(desktop->channel());
    kcore::StartRequest start;
    start.set_config_path(gConfigPath.toStdString());
    start.set_config_name(gConfigName.toStdString());
    double connectMs = 0;
    double disconnectMs = 0;
    for (auto _ : state) {
        grpc::ClientContext streamContext;
        streamContext.set_deadline(std::chrono::system_clock::now() + kStepLimit);
        auto reader = stub->CoreInfoListener(&streamContext, kcommon::Empty());
        const auto began = std::chrono::steady_clock::now();
        grpc::ClientContext startContext;
        startContext.set_deadline(std::chrono::system_clock::now() + kStepLimit);
        kcore::CoreInfoResponse reply;
        if (!stub->Start(&startContext, start, &reply).ok() || reply.message_type() != kcore::EMPTY ||
            !readUntil(*reader, kcore::STARTED)) {
            state.SkipWithError("the core did not start");
            return;
        }
        const auto startedAt = std::chrono::steady_clock::now();
        grpc::ClientContext stopContext;
        stopContext.set_deadline(std::chrono::system_clock::now() + kStepLimit);
        if (!stub->Stop(&stopContext, kcommon::Empty(), &reply).ok() || !readUntil(*reader, kcore::STOPPED)) {
            state.SkipWithError("the core did not stop");
            return;
        }
        connectMs += std::chrono::duration<double, std::milli>(startedAt - began).count();
        disconnectMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startedAt).count();
        streamContext.TryCancel();
        reader->Finish();
    }
    state.counters["connect_ms"] = benchmark::Counter(connectMs, benchmark::Counter::kAvgIterations);
    state.counters["disconnect_ms"] = benchmark::Counter(disconnectMs, benchmark::Counter::kAvgIterations);
}

// The notifier first: the raw round trips also reach the app through the core's status stream, and their echo
// must not meet a toggle.
BENCHMARK(BM_NotifierConnectDisconnect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_RawStartStop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The wall-time ratio, and the GUI thread's busy time of the notifier's round trip.
class ConnectionReporter final : public RatioReporter {
public:
    ConnectionReporter()
        : RatioReporter({{"BM_NotifierConnectDisconnect", "BM_RawStartStop",
                          "connect+disconnect through ConnectionNotifier, wall", "round trip"}},
                        Time::Wall) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.benchmark_name().rfind("BM_NotifierConnectDisconnect", 0) == 0 && run.iterations > 0 &&
                !run.error_occurred && run.run_type == Run::RT_Iteration) {
                guiBusyMs_.push_back(run.cpu_accumulated_time * 1e3 / static_cast<double>(run.iterations));
                wallMs_.push_back(run.real_accumulated_time * 1e3 / static_cast<double>(run.iterations));
            }
        }
        RatioReporter::ReportRuns(runs);
    }

    // Medians over the repetitions, as the ratio line.
    void printBusy() const {
        const Spread busy = spreadOf(guiBusyMs_);
        const Spread wall = spreadOf(wallMs_);
        if (wall.median > 0)
            std::printf("GUI-thread busy time per round trip through ConnectionNotifier: median %.2f ms (min %.2f) of "
                        "%.2f ms wall (%.1f%%) over %zu runs\n",
                        busy.median, busy.min, wall.median, 100.0 * busy.median / wall.median, busy.runs);
    }

private:
    std::vector<double> guiBusyMs_;
    std::vector<double> wallMs_;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before anything reads the standard folders (QApplication included).
    testsupport::PrivateHome home;
    // The stand-in companion inherits it.
    if (qEnvironmentVariableIsEmpty("KORVANE_STANDIN_FAULTS"))
        qputenv("KORVANE_STANDIN_FAULTS", "start-delay=0");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    testsupport::FakeHttpServer server([](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse response;
        response.body = "vless://0b1c2d3e-0000-4000-8000-000000000001@fast.example.com:443?type=tcp#Fast\n";
        return response;
    });
    testsupport::StandinAppRun run(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"),
                                   testsupport::FakeHttpServer::unusedPort());
    gRun = &run;
    if (!finish(completed(run.start()))) {
        std::fprintf(stderr, "bench_connection: the start-up failed\n");
        return 1;
    }
    // This build's built-in host offers no VPN (the default mode): proxy mode, as a user would pick it.
    finish(completed(run.container().notifier(ConfigOptions::serviceMode).update(ServiceMode::proxy)));
    const auto repository = finish(run.container().future(profileRepositoryProvider));
    UpsertRemoteOptions options;
    options.activate = true;
    const auto added =
        repository ? finish((*repository)->upsertRemote(server.url(QStringLiteral("/sub")), options)()) : std::nullopt;
    if (!added || !*added) {
        std::fprintf(stderr, "bench_connection: the subscription was not added\n");
        return 1;
    }
    const auto active = finish(run.container().future(activeProfileProvider));
    if (!active || !*active) {
        std::fprintf(stderr, "bench_connection: no active profile\n");
        return 1;
    }
    gConfigPath = run.container().read(profilePathResolverProvider).file((*active)->id());
    gConfigName = (*active)->name();
    const auto keepNotifier = run.container().listen(connectionNotifierProvider, [](const auto&) {});
    if (!pumpUntil([] { return statusIs(Disconnected{}); })) {
        std::fprintf(stderr, "bench_connection: the connection state did not load\n");
        return 1;
    }

    ConnectionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool complete = reporter.printSummary();
    reporter.printBusy();

    // The raw round trips' echo reaches the app last; let it settle before the core goes.
    pumpUntil([] { return false; }, 500ms);
    finish(completed(run.stop()));
    return complete ? 0 : 1;
}
