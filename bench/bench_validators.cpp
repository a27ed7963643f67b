// Every validator on 10,000-character inputs shaped to make a backtracking pattern slow; the closing line names
// the slowest call by the median of its repetitions (CPU time, so the figure does not depend on how busy the
// machine is; aggregates and single samples are not mixed).
#include "ratio_reporter.h"

#include "core/utils/validators.h"

#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The hand-built inputs below subtract their fixed parts from this length, so changing it keeps
// them at full size.
constexpr int kLength = 10'000;

QString repeatTo(const QString& prefix, const QString& unit, const QString& suffix = {}) {
    QString text = prefix;
    // The suffix is counted before each unit is added, so the text never grows past kLength
    // through the loop.
    while (text.size() + unit.size() + suffix.size() <= kLength)
        text += unit;
    text += suffix;
    while (text.size() < kLength)
        text += u'x';
    return text;
}

struct Input {
    const char* name;
    QString text;
};

std::vector<Input> inputs() {
    return {
        {"letters", QString(kLength, u'a')},
        {"long_url_label", repeatTo(QStringLiteral("http://example."), QStringLiteral("a"))},
        {"url_long_tld_then_path",
         QStringLiteral("http://example.") + QString(26, u'a') + u'/' + QString(kLength - 42, u'p')},
        {"url_label_then_bang", QStringLiteral("http://") + QString(30, u'a') + u'!' + QString(kLength - 38, u'p')},
        {"url_labels_then_space", repeatTo(QStringLiteral("http://"), QStringLiteral("a1"), QStringLiteral(" !"))},
        {"url_hyphens", repeatTo(QStringLiteral("http://"), QStringLiteral("a-"), QStringLiteral("-"))},
        {"url_dots_newline", repeatTo(QStringLiteral("http://"), QStringLiteral("ab."), QStringLiteral("\n"))},
        {"url_colons", repeatTo(QStringLiteral("http://"), QStringLiteral(":"))},
        {"url_ats", repeatTo(QStringLiteral("http://"), QStringLiteral("a@"), QStringLiteral(" "))},
        {"dotted", repeatTo({}, QStringLiteral("a."), QStringLiteral("!"))},
        {"dashes", repeatTo({}, QStringLiteral("-"), QStringLiteral("."))},
        {"slashes", repeatTo(QStringLiteral("/"), QStringLiteral("a/"), QStringLiteral("/"))},
        {"backslashes", repeatTo(QStringLiteral("C:\\"), QStringLiteral("a\\"), QStringLiteral("a .exe"))},
        {"dots_exe", repeatTo({}, QStringLiteral(".e"), QStringLiteral(" .exe"))},
        {"digits", QString(kLength, u'1')},
        {"digits_colon", repeatTo({}, QStringLiteral("1:"))},
    };
}

struct Validator {
    const char* name;
    bool (*check)(const QString&);
};

// An entry added here is registered and also searched for the slowest call, as main walks this
// table for both.
const Validator kValidators[] = {
    {"isPort", &isPort},
    {"isUrl", &isUrl},
    {"isDomain", &isDomain},
    {"isDomainSuffix", &isDomainSuffix},
    {"isIpCidr", &isIpCidr},
    {"isPortOrPortRange", &isPortOrPortRange},
    {"isProcessPath", &isProcessPath},
    {"isProcessName", &isProcessName},
};

} // namespace

int main(int argc, char** argv) {
    // Registers one benchmark per validator and input, named like "isPort/letters". The lambda
    // keeps its own copy of the text, because the list from inputs() is gone by the time the
    // benchmarks run.
    for (const Validator& validator : kValidators)
        for (const Input& input : inputs())
            benchmark::RegisterBenchmark((std::string(validator.name) + "/" + input.name).c_str(),
                                         [check = validator.check, text = input.text](benchmark::State& state) {
                                             // The result goes through DoNotOptimize, or the
                                             // compiler could drop a call whose value nobody uses.
                                             for (auto _ : state)
                                                 benchmark::DoNotOptimize(check(text));
                                         })
                ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    // With no comparisons the reporter serves as a store of samples, which are read back by name
    // after the run.
    RatioReporter reporter(std::vector<RatioReporter::Comparison>{});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::string slowest;
    RatioReporter::Spread worst;
    for (const Validator& validator : kValidators)
        for (const Input& input : inputs()) {
            const std::string name = std::string(validator.name) + "/" + input.name;
            const RatioReporter::Spread spread = reporter.spread(name);
            // Benchmarks left out by a filter have no runs and are passed over; on equal medians
            // the earlier one stays.
            if (spread.runs > 0 && spread.median > worst.median) {
                worst = spread;
                slowest = name;
            }
        }
    // The spread starts with zero runs, so it still has none when nothing was measured.
    if (worst.runs == 0) {
        std::printf("slowest validator call: not available (no benchmark ran)\n");
        return 1;
    }
    // Samples are in nanoseconds, hence the division by 1e3. The goal is printed for the reader
    // and does not change the exit code.
    std::printf("slowest validator call on %d characters: %s, median %.1f us (min %.1f us) over %zu runs (goal <= "
                "1000 us)\n",
                kLength, slowest.c_str(), worst.median / 1e3, worst.min / 1e3, worst.runs);
    return 0;
}
