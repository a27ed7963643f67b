#pragma once

#include <QString>

#include <optional>

// The crash-report dialog: it reads the offered report from the crash-report notifier.
struct CrashReportDialogArgs {};

// The problem-report dialog, opened from the logs page and its sharing sheet.
struct ReportProblemDialogArgs {};

// The log sharing sheet with the log files that had content when it was asked for (looked up off the GUI thread),
// and the recent-logs sheet of the logs page.
struct LogsShareModalArgs {
    std::optional<QString> appLog;
    std::optional<QString> coreLog;
    std::optional<QString> coreCrash;
};
struct LogsRecentModalArgs {};
