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

void RatioReporter::addComparison(std::string measured, std::string baseline, std::string label) {
    comparisons_.push_back({std::move(measured), std::move(baseline), std::move(label)});
}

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

PairedRatioReporter::PairedRatioReporter(std::vector<Pair> pairs)
    : ConsoleReporter(outputOptions())
    , pairs_(std::move(pairs)) {}

void PairedRatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred || run.run_type != Run::RT_Iteration)
            continue;
        // CPU time keeps the ratios steady on a busy machine (waiting for the event loop spins, so it counts).
        const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        Total& total = totals_[run.run_name.function_name][run.run_name.args];
        total.nanoseconds += seconds * 1e9;
        if (const auto per = run.counters.find("per"); per != run.counters.end() && per->second.value > 0)
            total.per = per->second.value;
        ++total.runs;
    }
}

void PairedRatioReporter::printSummary() const {
    for (const Pair& pair : pairs_) {
        const auto measured = totals_.find(pair.measured);
        const auto baseline = totals_.find(pair.baseline);
        if (measured == totals_.end() || baseline == totals_.end()) {
            std::printf("%s: ratio not available (run both %s and %s)\n", pair.label.c_str(), pair.measured.c_str(),
                        pair.baseline.c_str());
            continue;
        }
        for (const auto& [args, total] : measured->second) {
            const auto other = baseline->second.find(args);
            if (other == baseline->second.end())
                continue;
            const double measuredNs = total.nanoseconds / total.runs / total.per;
            const double baselineNs = other->second.nanoseconds / other->second.runs / other->second.per;
            std::printf("%s [%s]: %.1f ns, baseline %.1f ns, ratio %.1fx\n", pair.label.c_str(), args.c_str(),
                        measuredNs, baselineNs, measuredNs / baselineNs);
        }
    }
}
