// The reader of outside JSON documents on an object of 100,000 members ({"0":0,"1":0,…}, about 1.2 MB), against the
// map-backed nlohmann::json reading the same text: the ordered object's search per member made this quadratic.

#include "core/utils/json_reading.h"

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

BENCHMARK_MAIN();
