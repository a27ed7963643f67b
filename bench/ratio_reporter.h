#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>

// Console output as usual, plus one closing line that sets a measured benchmark against its baseline:
// "<label>: <n> ns/message, baseline <m> ns/message, ratio <n/m>x".
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string measured, std::string baseline, std::string label);

    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints the closing line; returns false when either benchmark did not run.
    bool printSummary() const;

private:
    struct Total {
        double nanoseconds = 0;
        int runs = 0;
    };

    std::string measured_;
    std::string baseline_;
    std::string label_;
    std::map<std::string, Total> totals_;
};
