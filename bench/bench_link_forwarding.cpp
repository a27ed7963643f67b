// Second-launch forwarding: the time from a later launch connecting to the running instance until the running
// instance holds the link. Measured in-process (the forwarding itself) and, when the program is built, as a whole
// second process of quillmarsh started with a link. Goal: at most 50 ms for the forwarding. The closing lines give
// the median and minimum of the repetitions' wall times (aggregates such as the deviation are not figures).
#include "ratio_reporter.h"
#include "single_instance.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QString link = QStringLiteral("korvane://import/https%3A%2F%2Fsub.example.org%2Fsubscription%3Ftoken%3Dx#Home");

// Runs the event loop until count links arrived, at most 5 s.
bool awaitLinks(const int& received, int count) {
    QElapsedTimer limit;
    limit.start();
    while (received < count && limit.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return received >= count;
}

void BM_ForwardToRunning(benchmark::State& state) {
    QTemporaryDir dir;
    host::SingleInstance running(dir.filePath(QStringLiteral("quillmarsh")));
    int received = 0;
    QObject::connect(&running, &host::SingleInstance::argumentReceived, [&](const QString&) { ++received; });
    if (running.start({}) != host::SingleInstance::Role::primary) {
        state.SkipWithError("could not listen");
        return;
    }
    for (auto _ : state) {
        const int before = received;
        if (host::SingleInstance::forward(running.socketPath(), {link}) !=
                host::SingleInstance::Forwarding::forwarded ||
            !awaitLinks(received, before + 1)) {
            state.SkipWithError("the link did not arrive");
            return;
        }
    }
}

void BM_SecondLaunchProcess(benchmark::State& state) {
    const QString program = QDir(QStringLiteral(QUILLMARSH_BIN_DIR)).filePath(QStringLiteral("quillmarsh"));
    if (!QFile::exists(program)) {
        state.SkipWithError("quillmarsh is not built");
        return;
    }
    // The child finds the running instance through its runtime folder.
    QTemporaryDir runtime;
    host::SingleInstance running(QDir(runtime.path()).filePath(QStringLiteral("quillmarsh")));
    int received = 0;
    QObject::connect(&running, &host::SingleInstance::argumentReceived, [&](const QString&) { ++received; });
    if (running.start({}) != host::SingleInstance::Role::primary) {
        state.SkipWithError("could not listen");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state) {
        const int before = received;
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(program, {link});
        if (!second.waitForFinished(10000) || second.exitCode() != 0 || !awaitLinks(received, before + 1)) {
            second.kill();
            second.waitForFinished(1000);
            state.SkipWithError("the second launch did not forward its link");
            return;
        }
    }
}

BENCHMARK(BM_ForwardToRunning)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SecondLaunchProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::vector<RatioReporter::Comparison>{}, RatioReporter::Time::Wall);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const RatioReporter::Spread forward = reporter.spread("BM_ForwardToRunning");
    if (forward.runs == 0) {
        std::printf("second-launch forwarding: not available (the benchmark failed)\n");
        return 1;
    }
    std::printf("second-launch forwarding: median %.3f ms (min %.3f ms) per link over %zu runs, goal <= 50 ms\n",
                forward.median / 1e6, forward.min / 1e6, forward.runs);
    const RatioReporter::Spread launch = reporter.spread("BM_SecondLaunchProcess");
    if (launch.runs > 0)
        std::printf("a whole second launch forwarding its link: median %.1f ms (min %.1f ms) over %zu runs\n",
                    launch.median / 1e6, launch.min / 1e6, launch.runs);
    return 0;
}
