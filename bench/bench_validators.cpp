// Every validator on 10,000-character inputs shaped to make a backtracking pattern slow; the closing line names
// the slowest call.

#include "core/utils/validators.h"

#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kLength = 10'000;

QString repeatTo(const QString& prefix, const QString& unit, const QString& suffix = {}) {
    QString text = prefix;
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

double gSlowestUs = 0;
std::string gSlowestName;

class SlowestReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // CPU time: the figure should not depend on how busy the machine is.
            const double us = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
            if (us > gSlowestUs) {
                gSlowestUs = us;
                gSlowestName = run.benchmark_name();
            }
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    for (const Validator& validator : kValidators)
        for (const Input& input : inputs())
            benchmark::RegisterBenchmark((std::string(validator.name) + "/" + input.name).c_str(),
                                         [check = validator.check, text = input.text](benchmark::State& state) {
                                             for (auto _ : state)
                                                 benchmark::DoNotOptimize(check(text));
                                         })
                ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    SlowestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("slowest validator call on %d characters: %s, %.1f us (goal <= 1000 us)\n", kLength,
                gSlowestName.c_str(), gSlowestUs);
    return 0;
}
