// One record into the log ring (INFO) against appending a value to a plain vector, and one record through the file
// sink (SEVERE, a synchronous write) against the same file work done plainly: open for appending, write one line of
// the same length, flush, close. Goal: the ring insert stays under 1 µs.
#include "core/logger/logging.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QFile>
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

// The bare file work of one synchronous line: what the sink cannot avoid.
void BM_FileAppendBaseline(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.log"));
    // A formatted record's length: time of day, level, logger name, message.
    const QByteArray line = "12:00:00.000000 [SEVERE] [app.Bench] connection failed\n";
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            state.SkipWithError("the file could not be opened");
            return;
        }
        file.write(line);
        file.flush();
        benchmark::DoNotOptimize(file.size());
        file.close();
    }
}

BENCHMARK(BM_RingInsertInfo)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FileSinkSevere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorPushBaseline)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FileAppendBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter("BM_RingInsertInfo", "BM_VectorPushBaseline", "log ring INFO insert");
    reporter.addComparison("BM_FileSinkSevere", "BM_FileAppendBaseline", "log file SEVERE write");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
