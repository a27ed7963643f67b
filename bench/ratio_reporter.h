#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

// Console output as usual, plus one closing line per comparison that sets a measured benchmark against its
// baseline. Every repetition of a benchmark (--benchmark_repetitions, bench/run-all asks for five) is kept, and the
// line gives the minimum and the median of each side and the ratio of the medians, with the ratio of the minima:
// "<label>: min <a> median <b> ns/<unit>, baseline min <c> median <d> ns/<unit>, ratio <b/d>x (of minima <a/c>x)
// over <n> runs". One run alone is no figure: on a shared machine single samples differ by a third.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Comparison {
        std::string measured;
        std::string baseline;
        std::string label;
        std::string unit = "message";
    };
    // CPU time of the benchmark thread keeps a ratio steady on a busy machine; work that waits on other threads or
    // processes (remote calls) is compared by wall time instead.
    enum class Time { Cpu, Wall };

    RatioReporter(std::string measured, std::string baseline, std::string label);
    explicit RatioReporter(std::vector<Comparison> comparisons, Time time = Time::Cpu);
    // One more closing line, for a program that compares several benchmarks.
    void addComparison(std::string measured, std::string baseline, std::string label);

    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints the closing lines; returns false when a benchmark of a comparison did not run.
    bool printSummary() const;

    // The minimum and the median of the kept samples of a benchmark (ns per item); none when it did not run.
    struct Spread {
        double min = 0;
        double median = 0;
        std::size_t runs = 0;
    };
    static Spread spreadOf(std::vector<double> samples);
    Spread spread(const std::string& benchmark) const;

private:
    std::vector<Comparison> comparisons_;
    Time time_ = Time::Cpu;
    std::map<std::string, std::vector<double>> samples_;
};

// Console output as usual, plus one closing line per pair and argument: a measured benchmark against its baseline
// run with the same argument, "<label> [<arg>]: median <n> ns (min <a>), baseline median <m> ns (min <c>), ratio
// <n/m>x", with each time divided by the benchmark's items-per-iteration counter "per" when it sets one. As above,
// every repetition is kept.
class PairedRatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string measured;
        std::string baseline;
        std::string label;
    };

    explicit PairedRatioReporter(std::vector<Pair> pairs);

    void ReportRuns(const std::vector<Run>& runs) override;
    void printSummary() const;

private:
    std::vector<Pair> pairs_;
    // Samples in ns per item, by function name, then by argument text.
    std::map<std::string, std::map<std::string, std::vector<double>>> samples_;
};

