// Second-launch forwarding: the time from a later launch connecting to the running instance until the running
// instance holds the link. Measured in-process (the forwarding itself) and, when the program is built, as a whole
// second process of quillmarsh started with a link. Goal: at most 50 ms for the forwarding.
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
        if (!host::SingleInstance::forward(running.socketPath(), {link}) || !awaitLinks(received, before + 1)) {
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

class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_name.function_name == "BM_ForwardToRunning")
                forwardMs_ = run.GetAdjustedRealTime();
    }
    void printSummary() const {
        if (forwardMs_ >= 0)
            std::printf("second-launch forwarding: %.3f ms per link, goal <= 50 ms\n", forwardMs_);
    }

private:
    double forwardMs_ = -1;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
