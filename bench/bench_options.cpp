// The option set the core receives, with 500 route rules: writing its JSON text, and the profile-override path
// (write, merge, read back), each against a plain dump of the same document.

#include "features/settings/data/config_option_repository.h"
#include "korvanecore/route_rule_factory.h"
#include "korvanecore/route_rule_json.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>

namespace {

// Builds the same set on every call. Of the 500 rules, 167 go direct (i = 0, 3, … 498) and 333 to
// the proxy, and every second one is enabled, so the JSON holds both values of each.
SingboxConfigOption optionSet() {
    QList<config::Rule> rules;
    for (int i = 0; i < 500; ++i) {
        auto rule = makeRule(i % 3 == 0 ? config::direct : config::proxy,
                             {.name = QStringLiteral("rule %1").arg(i),
                              .ruleSets = {QStringLiteral("https://rules.example/set-%1.srs").arg(i)},
                              .ipCidrs = {QStringLiteral("10.%1.0.0/16").arg(i % 256)},
                              .domainSuffixes = {QStringLiteral("site%1.example").arg(i), QStringLiteral("cdn.example")}});
        rule.set_list_order(static_cast<quint32>(i));
        rule.set_enabled(i % 2 == 0);
        rules.append(rule);
    }
    SingboxConfigOption set;
    set.region = QStringLiteral("ir");
    set.remoteDnsAddress = QStringLiteral("tcp://8.8.8.8");
    set.directDnsAddress = QStringLiteral("1.1.1.1");
    set.connectionTestUrl = QStringLiteral("http://1.1.1.1");
    set.urlTestInterval = std::chrono::seconds(600);
    set.extraSecurity.mode = QStringLiteral("warp_auto");
    set.unblocker.mode = QStringLiteral("psiphon");
    // The rules are converted once, here. Copies of the set share this constant document through
    // the pointer, so returning kSet by value does not copy 500 rules.
    set.routeRule = std::make_shared<const OrderedJson>(toProto3Json(makeRouteRule(rules)));
    return set;
}

// These are built before main and in this order, which kDocument relies on as it is made from
// kSet. Their cost stays out of every measurement.
const SingboxConfigOption kSet = optionSet();
const OrderedJson kDocument = kSet.toJson();
// Two plain values and one nested object, so that the merge meets both kinds.
const QString kOverride = QStringLiteral(R"({"keep-top":5,"keep-top-quick":true,"tls-tricks":{"enable-fragment":true}})");

void BM_BuildOptionJson(benchmark::State& state) {
    for (auto _ : state) {
        // Builds the document anew each time and then dumps it; what it takes beyond
        // BM_DumpBaseline is the cost of toJson().
        auto text = kSet.toJson().dump();
        benchmark::DoNotOptimize(text);
    }
}

void BM_FullOptionsOverrided(benchmark::State& state) {
    const ConfigOptionRepository repository([] { return kSet; });
    for (auto _ : state) {
        auto result = repository.fullOptionsOverrided(kOverride);
        benchmark::DoNotOptimize(result);
    }
}

void BM_DumpBaseline(benchmark::State& state) {
    for (auto _ : state) {
        auto text = kDocument.dump();
        benchmark::DoNotOptimize(text);
    }
}

BENCHMARK(BM_BuildOptionJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullOptionsOverrided)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DumpBaseline)->Unit(benchmark::kMicrosecond);

// Hands every run to two ratio reporters; only the first prints the table.
class BothRatios : public benchmark::BenchmarkReporter {
public:
    // The references must outlive this object. sink_ is already open when the body runs, because
    // members are initialised first, and the quiet reporter may write to it only while this object
    // exists.
    BothRatios(RatioReporter& shown, RatioReporter& quiet)
        : shown_(shown)
        , quiet_(quiet) {
        quiet_.SetOutputStream(&sink_);
        quiet_.SetErrorStream(&sink_);
    }
    bool ReportContext(const Context& context) override {
        quiet_.ReportContext(context);
        // The library runs the benchmarks only if this returns true, and the shown reporter alone
        // decides that.
        return shown_.ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        // Both get every run, since each needs BM_DumpBaseline as well as its own benchmark.
        shown_.ReportRuns(runs);
        quiet_.ReportRuns(runs);
    }

private:
    RatioReporter& shown_;
    RatioReporter& quiet_;
    std::ofstream sink_{"/dev/null"};
};

} // namespace

int main(int argc, char** argv) {
    // An empty override must give back an equal set. If the round trip lost something, the timing
    // below would describe less work than it claims, so the program stops first.
    const auto check = ConfigOptionRepository([] { return kSet; }).fullOptionsOverrided(QString());
    if (!check || !(*check == kSet)) {
        std::fprintf(stderr, "bench_options: the option set does not survive the override path\n");
        return 1;
    }
    std::printf("option set with 500 rules: %zu bytes of JSON\n", kDocument.dump().size());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter build("BM_BuildOptionJson", "BM_DumpBaseline", "option set JSON (500 rules), build+dump vs dump");
    RatioReporter overrided("BM_FullOptionsOverrided", "BM_DumpBaseline",
                            "fullOptionsOverrided (500 rules) vs dump");
    // Declared after the two reporters it refers to, and so destroyed before them.
    BothRatios both(build, overrided);
    benchmark::RunSpecifiedBenchmarks(&both);
    const bool ok = build.printSummary() && overrided.printSummary();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
