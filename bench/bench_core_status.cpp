// Status events of a running core through the core service: the stand-in companion sends its status 1,000 times a
// second (the status-rate fault), the service follows it while the platform reports the core started, refines each
// reply into a CoreStatus and publishes it to a watchStatus listener. Measured: CPU time of the whole process (the GUI
// thread and gRPC's threads) per 1,000 events, next to a plain blocking gRPC read of the same stream on the same
// mutual-TLS channel while the service follows nothing (the platform says "stopped" meanwhile).

#include "async/behavior_subject.h"
#include "core/directories/app_directories.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "korvanecore/core_interface/core_interface_desktop.h"
#include "korvanecore/korvane_core_service_provider.h"
#include "bench_support.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <kcore.grpc.pb.h>

namespace {

constexpr int kEvents = 1000;

// The companion as the in-app core, with the platform saying "started" unless the benchmark says otherwise.
class StartedDesktop final : public CoreInterfaceDesktop {
public:
    using CoreInterfaceDesktop::CoreInterfaceDesktop;
    platform::Stream<CoreStatus> managedStatus() override { return managed_.stream(); }
    // While the platform says "stopped" the service does not follow the core's status stream.
    void setPlatformStarted(bool started) { managed_.add(started ? CoreStatus::started() : CoreStatus::stopped()); }

private:
    platform::BehaviorSubject<CoreStatus> managed_{CoreStatus::started()};
};

class FixedDirectories final : public AppDirectories {
public:
    explicit FixedDirectories(AppDirectoriesEntity directories) : directories_(std::move(directories)) {}
    QCoro::Task<AppDirectoriesEntity> build(platform::Ref) override { co_return directories_; }

private:
    AppDirectoriesEntity directories_;
};

KorvaneCoreService* gService = nullptr;
StartedDesktop* gDesktop = nullptr;
std::shared_ptr<grpc::Channel> gChannel;
long gReceived = 0;

template <typename T> T awaitTask(QCoro::Task<T> task) {
    std::optional<T> result;
    auto wrapper = [](QCoro::Task<T> inner, std::optional<T>& slot) -> QCoro::Task<void> {
        slot = co_await inner;
    }(std::move(task), result);
    while (!result)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*result);
}

// Runs the event loop for a while: a stream that was cancelled ends, one that was opened gets going.
void settle() {
    QDeadlineTimer settled(200);
    while (!settled.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void BM_ServiceStatusEvents(benchmark::State& state) {
    // A fresh stream: none of the statuses that queued up meanwhile.
    gDesktop->setPlatformStarted(false);
    gDesktop->setPlatformStarted(true);
    settle();
    auto watch = gService->watchStatus().listen([](const CoreStatus& status) {
        benchmark::DoNotOptimize(status);
        ++gReceived;
    });
    for (auto _ : state) {
        const long target = gReceived + kEvents;
        while (gReceived < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The service's own following is stopped first: its stream, decoding and hand-over to the GUI thread would count in
// this process's time too.
void BM_RawStatusStream(benchmark::State& state) {
    gDesktop->setPlatformStarted(false);
    settle();
    auto stub = kcore::Core::NewStub(gChannel);
    grpc::ClientContext context;
    auto reader = stub->CoreInfoListener(&context, kcommon::Empty());
    kcore::CoreInfoResponse reply;
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) {
            if (!reader->Read(&reply)) {
                state.SkipWithError("the status stream ended");
                return;
            }
            benchmark::DoNotOptimize(reply);
        }
    }
    context.TryCancel();
    reader->Finish();
    gDesktop->setPlatformStarted(true);
}

// The process's CPU time: gRPC reads and decodes on its own threads, which the benchmark thread's time misses.
BENCHMARK(BM_ServiceStatusEvents)->Unit(benchmark::kMicrosecond)->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_RawStatusStream)->Unit(benchmark::kMicrosecond)->Iterations(5)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    qputenv("KORVANE_STANDIN_FAULTS", "status-rate=1000");
    QTemporaryDir root;
    const AppDirectoriesEntity directories{root.filePath(QStringLiteral("base")), root.filePath(QStringLiteral("tmp")),
                                           root.filePath(QStringLiteral("work"))};
    for (const QString& dir : {directories.baseDir, directories.tempDir, directories.workingDir})
        QDir().mkpath(dir);
    const QString config = root.filePath(QStringLiteral("config.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(R"({"outbounds":[{"type":"direct","tag":"direct"}]})") < 0)
        return 1;
    file.close();

    const QString binDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    auto desktop = std::make_unique<StartedDesktop>(
        platform::Clock::system(), CoreLocations::in(binDir, qEnvironmentVariable("QUILLMARSH_CORE_DIR", binDir)),
        CoreLaunchLimits{}, bench::freeLoopbackPort());
    auto* core = desktop.get();
    platform::ProviderContainer container({
        platform::overrideWithValue(sharedPreferencesProvider, platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(
                                                                   std::make_shared<MemoryKeyValueStore>())),
        platform::overrideWith(appDirectoriesProvider,
                               [directories] { return std::make_unique<FixedDirectories>(directories); }),
        platform::overrideWith(korvaneCoreServiceProvider,
                               [&desktop](platform::Ref& ref) {
                                   return std::make_shared<KorvaneCoreService>(ref, std::move(desktop));
                               }),
    });
    awaitTask(container.future(appDirectoriesProvider));
    const auto service = container.read(korvaneCoreServiceProvider);
    const auto setup = awaitTask(service->setup()());
    if (!setup) {
        std::fprintf(stderr, "bench_core_status: %s\n", qPrintable(setup.error()));
        return 1;
    }
    kcore::StartRequest start;
    start.set_config_path(config.toStdString());
    const auto started = awaitTask(core->fgClient()->start(start));
    if (started.message_type() != kcore::EMPTY) {
        std::fprintf(stderr, "bench_core_status: the core did not start: %s\n", started.message().c_str());
        return 1;
    }
    gService = service.get();
    gDesktop = core;
    gChannel = core->channel();

    RatioReporter reporter({{"BM_ServiceStatusEvents", "BM_RawStatusStream",
                             "status events through watchStatus, process CPU", "1000 events"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool complete = reporter.printSummary();

    awaitTask([](CoreInterfaceDesktop& desktopCore) -> QCoro::Task<bool> {
        co_await desktopCore.shutdown();
        co_return true;
    }(*core));
    return complete ? 0 : 1;
}
