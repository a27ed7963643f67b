#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

// Console output as usual, plus one closing line that sets a measured benchmark against its baseline:
// "<label>: <n> ns/message, baseline <m> ns/message, ratio <n/m>x".
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string measured, std::string baseline, std::string label);
    // One more closing line, for a program that compares several benchmarks.
    void addComparison(std::string measured, std::string baseline, std::string label);

    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints the closing lines; returns false when a benchmark of one of them did not run.
    bool printSummary() const;

private:
    struct Total {
        double nanoseconds = 0;
        int runs = 0;
    };

    struct Comparison {
        std::string measured;
        std::string baseline;
        std::string label;
    };

    std::vector<Comparison> comparisons_;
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

