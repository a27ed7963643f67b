// Encoding plus decoding of one host state map in the standard message encoding, against copying the same bytes.

#include "channel/standard_message_codec.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;
using platform::StandardMessageCodec;

namespace {

// 20 keys of mixed kinds, shaped like the VPN state map with the statistics a status event may carry.
EncodableValue stateMap() {
    // Byte counts such as 48,213,771,902 exceed the 32-bit maximum of 2,147,483,647; the explicit
    // std::int64_t also keeps their type the same where the literal's own type differs between
    // platforms.
    return EncodableMap{
        {"available", true},
        {"status", "connected"},
        {"activation", "idle"},
        {"message", "Allow the extension in System Settings, then return and connect again."},
        {"proxyThroughTunnel", false},
        {"port", 18020},
        {"secret", "3f5c0f6f2b0be37c1b76a5e3aa31af2c"},
        {"tunnelService", true},
        {"serviceReady", true},
        {"configName", "Korvane"},
        {"uploadBytes", std::int64_t{48'213'771'902}},
        {"downloadBytes", std::int64_t{912'004'118'331}},
        {"uptimeSeconds", 86'399},
        {"lossRatio", 0.0125},
        {"lastError", nullptr},
        {"pid", 4242},
        {"since", std::int64_t{1'718'000'000'000}},
        {"profileId", "7c1d2a4e-98b3-4f0e-a6c5-1b2d3e4f5a6b"},
        {"outbounds", EncodableList{"direct", "proxy-de-1", "proxy-nl-2"}},
        {"certificate", QByteArray(64, '\x5a')},
    };
}

const EncodableValue kMessage = stateMap();
// Must stay below kMessage: globals of one source file are initialised in order of declaration, so
// the map is complete before it is encoded here.
const QByteArray kBytes = StandardMessageCodec::encode(kMessage);

void BM_CodecRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        const QByteArray bytes = StandardMessageCodec::encode(kMessage);
        auto decoded = StandardMessageCodec::decode(bytes);
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["bytes"] = static_cast<double>(kBytes.size());
}

void BM_CopyBaseline(benchmark::State& state) {
    for (auto _ : state) {
        // A plain QByteArray copy would only share the data. This allocates a new buffer and skips
        // the fill, so each pass costs one allocation and one memcpy.
        QByteArray copy(kBytes.size(), Qt::Uninitialized);
        std::memcpy(copy.data(), kBytes.constData(), static_cast<std::size_t>(kBytes.size()));
        benchmark::DoNotOptimize(copy.data());
        // With the pointer exposed above, this makes the compiler treat the copied bytes as read,
        // so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(kBytes.size());
}

BENCHMARK(BM_CodecRoundTrip)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv) {
    const auto check = StandardMessageCodec::decode(kBytes);
    // The first test guards the dereference: a failed decode ends here too, before anything is
    // timed.
    if (!check || !(*check == kMessage)) {
        std::fprintf(stderr, "bench_channel_codec: the state map does not survive a round trip\n");
        return 1;
    }
    // Takes the benchmark flags it knows out of argv, so what remains for the next check is
    // unrecognised.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The first two strings must match the registered function names, so rename them together.
    RatioReporter reporter("BM_CodecRoundTrip", "BM_CopyBaseline", "channel codec encode+decode of a 20-key map");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
