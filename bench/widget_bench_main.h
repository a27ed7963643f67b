#pragma once

#include "ratio_reporter.h"

#include <QApplication>
#include <vector>

// The whole main of a benchmark program that paints widgets: an offscreen application (unless the caller chose a
// platform), the benchmarks registered in the program, and one closing line per comparison.
inline int runWidgetBenchmarks(int argc, char** argv, std::vector<RatioReporter::Comparison> comparisons) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(comparisons));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
