// The reader of outside JSON documents on an object of 100,000 members ({"0":0,"1":0,…}, about 1.2 MB), against the
// map-backed nlohmann::json reading the same text into a document (both keep every member; the reader also keeps
// their order and bounds depth and size): the ordered object's search per member made this quadratic.

#include "core/utils/json_reading.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

QByteArray makeObject(int members) {
    QByteArray text = "{";
    for (int i = 0; i < members; ++i) {
        if (i > 0)
            text += ',';
        text += '"' + QByteArray::number(i) + "\":0";
    }
    return text + '}';
}

const QByteArray kObject = makeObject(100'000);

void BM_ReadJsonDocument(benchmark::State& state) {
    for (auto _ : state) {
        auto json = readJsonDocument(kObject, {.maxDepth = 64, .maxBytes = kObject.size()});
        if (!json || json->size() != 100'000)
            state.SkipWithError("the object was not read whole");
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_ReadJsonDocument)->Unit(benchmark::kMillisecond);

void BM_MapBackedJson(benchmark::State& state) {
    const std::string_view text(kObject.constData(), static_cast<std::size_t>(kObject.size()));
    for (auto _ : state) {
        auto json = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_MapBackedJson)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::vector<RatioReporter::Comparison>{
        {"BM_ReadJsonDocument", "BM_MapBackedJson", "object of 100,000 members, reader vs map-backed json",
         "document"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool ok = reporter.printSummary();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
