// One record into the log ring (INFO) and one through the file sink (SEVERE, a synchronous write), each against
// appending a value to a plain vector. Goal: the ring insert stays under 1 µs.
#include "core/logger/logging.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

void BM_RingInsertInfo(benchmark::State& state) {
    LogRoot root;
    Logging logging(root);
    logging.start();
    const Logger logger(QStringLiteral("app.Bench"), &root);
    const QString message = QStringLiteral("proxy list refreshed");
    for (auto _ : state)
        logger.info(message);
    benchmark::DoNotOptimize(logging.ring().length());
}

void BM_FileSinkSevere(benchmark::State& state) {
    QTemporaryDir dir;
    LogRoot root;
    Logging logging(root);
    logging.start();
    if (!logging.addFile(dir.filePath(QStringLiteral("app.log")))) {
        state.SkipWithError("the log file could not be opened");
        return;
    }
    const Logger logger(QStringLiteral("app.Bench"), &root);
    const QString message = QStringLiteral("connection failed");
    for (auto _ : state)
        logger.severe(message);
}

void BM_VectorPushBaseline(benchmark::State& state) {
    const QString message = QStringLiteral("proxy list refreshed");
    std::vector<QString> records;
    records.reserve(1000);
    for (auto _ : state) {
        if (records.size() == 1000)
            records.clear();
        records.push_back(message);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_RingInsertInfo)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FileSinkSevere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorPushBaseline)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter("BM_RingInsertInfo", "BM_VectorPushBaseline", "log ring INFO insert");
    reporter.addComparison("BM_FileSinkSevere", "BM_VectorPushBaseline", "log file SEVERE write");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
