#include "ratio_reporter.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Colours only on a terminal: reports piped into files or logs stay plain text.
benchmark::ConsoleReporter::OutputOptions outputOptions() {
    return isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults : benchmark::ConsoleReporter::OO_Tabular;
}

} // namespace

RatioReporter::RatioReporter(std::string measured, std::string baseline, std::string label)
    : RatioReporter(std::vector<Comparison>{{std::move(measured), std::move(baseline), std::move(label)}}) {}

RatioReporter::RatioReporter(std::vector<Comparison> comparisons, Time time)
    : ConsoleReporter(outputOptions())
    , comparisons_(std::move(comparisons))
    , time_(time) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred || run.run_type != Run::RT_Iteration)
            continue;
        // Adjusted time is per iteration in the run's unit; one iteration handles one message. CPU time keeps
        // the ratio steady on a busy machine.
        const double adjusted = time_ == Time::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        const double seconds = adjusted / benchmark::GetTimeUnitMultiplier(run.time_unit);
        Total& total = totals_[run.run_name.function_name];
        total.nanoseconds += seconds * 1e9;
        ++total.runs;
    }
}

bool RatioReporter::printSummary() const {
    bool complete = true;
    for (const Comparison& comparison : comparisons_) {
        const auto measured = totals_.find(comparison.measured);
        const auto baseline = totals_.find(comparison.baseline);
        if (measured == totals_.end() || baseline == totals_.end()) {
            std::printf("%s: ratio not available (run both %s and %s)\n", comparison.label.c_str(),
                        comparison.measured.c_str(), comparison.baseline.c_str());
            complete = false;
            continue;
        }
        const double measuredNs = measured->second.nanoseconds / measured->second.runs;
        const double baselineNs = baseline->second.nanoseconds / baseline->second.runs;
        std::printf("%s: %.1f ns/%s, baseline %.1f ns/%s, ratio %.2fx\n", comparison.label.c_str(), measuredNs,
                    comparison.unit.c_str(), baselineNs, comparison.unit.c_str(), measuredNs / baselineNs);
    }
    return complete;
}
