#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

// Console output as usual, plus one closing line per comparison that sets a measured benchmark against its
// baseline: "<label>: <n> ns/<unit>, baseline <m> ns/<unit>, ratio <n/m>x".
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

private:
    struct Total {
        double nanoseconds = 0;
        int runs = 0;
    };

    std::vector<Comparison> comparisons_;
    Time time_ = Time::Cpu;
    std::map<std::string, Total> totals_;
};

// Console output as usual, plus one closing line per pair and argument: a measured benchmark against its baseline
// run with the same argument, "<label> [<arg>]: <n> ns, baseline <m> ns, ratio <n/m>x", with each time divided by
// the benchmark's items-per-iteration counter "per" when it sets one.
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
    struct Total {
        double nanoseconds = 0;
        double per = 1;
        int runs = 0;
    };

    std::vector<Pair> pairs_;
    // By function name, then by argument text.
    std::map<std::string, std::map<std::string, Total>> totals_;
};

