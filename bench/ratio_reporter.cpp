/*
 * Two console reporters that keep the time of every successful repetition, in nanoseconds, and
 * compare benchmarks from those samples. The benchmark library calls ReportRuns while it runs;
 * printSummary reads what was gathered, so it belongs after the run. The first reporter files
 * samples by function name alone, the second by function name and arguments, and both reduce them
 * with the same spreadOf.
 */
#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Colours only on a terminal: reports piped into files or logs stay plain text.
benchmark::ConsoleReporter::OutputOptions outputOptions() {
    return isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults : benchmark::ConsoleReporter::OO_Tabular;
}

} // namespace

// Delegates with a list of one, so the unit stays "message" and the time is CPU time.
RatioReporter::RatioReporter(std::string measured, std::string baseline, std::string label)
    : RatioReporter(std::vector<Comparison>{{std::move(measured), std::move(baseline), std::move(label)}}) {}

RatioReporter::RatioReporter(std::vector<Comparison> comparisons, Time time)
    : ConsoleReporter(outputOptions())
    , comparisons_(std::move(comparisons))
    , time_(time) {}

// May be called before or after the run, as long as it comes before printSummary: samples are kept
// for benchmarks no comparison names yet.
void RatioReporter::addComparison(std::string measured, std::string baseline, std::string label) {
    comparisons_.push_back({std::move(measured), std::move(baseline), std::move(label)});
}

// Takes the samples by value because it sorts them. An even count averages the middle two: 3, 1,
// 10, 2 gives minimum 1, median 2.5 and 4 runs. No samples give zero runs, which callers test
// before they divide.
RatioReporter::Spread RatioReporter::spreadOf(std::vector<double> samples) {
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return {samples.front(), median, n};
}

// The name must match the function name exactly; an unknown one yields a spread with zero runs.
RatioReporter::Spread RatioReporter::spread(const std::string& benchmark) const {
    const auto found = samples_.find(benchmark);
    return found == samples_.end() ? Spread{} : spreadOf(found->second);
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Failed runs carry no usable time, and the library's own aggregates (mean, median,
        // deviation) would be counted as if they were further samples.
        if (run.error_occurred || run.run_type != Run::RT_Iteration)
            continue;
        // Adjusted time is per iteration in the run's unit; one iteration handles one message.
        const double adjusted = time_ == Time::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        // The multiplier is units per second, so 2.5 in microseconds becomes 2.5 / 1e6 * 1e9 =
        // 2,500 ns. Arguments are not part of the key: runs of one function with different
        // arguments share a list.
        samples_[run.run_name.function_name].push_back(adjusted / benchmark::GetTimeUnitMultiplier(run.time_unit) *
                                                       1e9);
    }
}

bool RatioReporter::printSummary() const {
    bool complete = true;
    for (const Comparison& comparison : comparisons_) {
        const Spread measured = spread(comparison.measured);
        const Spread baseline = spread(comparison.baseline);
        if (measured.runs == 0 || baseline.runs == 0) {
            std::printf("%s: ratio not available (run both %s and %s)\n", comparison.label.c_str(),
                        comparison.measured.c_str(), comparison.baseline.c_str());
            // A missing side spoils the result but not the loop, so the remaining comparisons are
            // still printed.
            complete = false;
            continue;
        }
        const char* unit = comparison.unit.c_str();
        // A ratio above 1 means the measured side is slower: medians of 300 and 200 ns print
        // 1.50x. The run count is the smaller of the two sides.
        std::printf("%s: min %.1f median %.1f ns/%s, baseline min %.1f median %.1f ns/%s, ratio %.2fx (of minima "
                    "%.2fx) over %zu runs\n",
                    comparison.label.c_str(), measured.min, measured.median, unit, baseline.min, baseline.median, unit,
                    measured.median / baseline.median, measured.min / baseline.min,
                    std::min(measured.runs, baseline.runs));
    }
    return complete;
}

PairedRatioReporter::PairedRatioReporter(std::vector<Pair> pairs)
    : ConsoleReporter(outputOptions())
    , pairs_(std::move(pairs)) {}

void PairedRatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred || run.run_type != Run::RT_Iteration)
            continue;
        // CPU time keeps the ratios steady on a busy machine (waiting for the event loop spins, so it counts).
        double per = 1;
        // Without a positive "per" counter the time stays per iteration. An iteration of 2 ms with
        // "per" at 1,000 is kept as 2,000 ns.
        if (const auto found = run.counters.find("per"); found != run.counters.end() && found->second.value > 0)
            per = found->second.value;
        const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // The argument text is a second key, so each size is later compared with the same size of
        // the baseline.
        samples_[run.run_name.function_name][run.run_name.args].push_back(seconds * 1e9 / per);
    }
}

void PairedRatioReporter::printSummary() const {
    for (const Pair& pair : pairs_) {
        const auto measured = samples_.find(pair.measured);
        const auto baseline = samples_.find(pair.baseline);
        if (measured == samples_.end() || baseline == samples_.end()) {
            std::printf("%s: ratio not available (run both %s and %s)\n", pair.label.c_str(), pair.measured.c_str(),
                        pair.baseline.c_str());
            continue;
        }
        // Arguments come in text order, so "1024" precedes "64". A benchmark without arguments has
        // the empty text as its key and prints as "[]".
        for (const auto& [args, samples] : measured->second) {
            // An argument that only one side ran with has nothing to be set against and gets no
            // line.
            const auto other = baseline->second.find(args);
            if (other == baseline->second.end())
                continue;
            const auto m = RatioReporter::spreadOf(samples);
            const auto b = RatioReporter::spreadOf(other->second);
            std::printf("%s [%s]: median %.1f ns (min %.1f), baseline median %.1f ns (min %.1f), ratio %.1fx over %zu "
                        "runs\n",
                        pair.label.c_str(), args.c_str(), m.median, m.min, b.median, b.min, m.median / b.median,
                        std::min(m.runs, b.runs));
        }
    }
}
