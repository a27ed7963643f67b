#pragma once

// The crash-report dialog: it reads the offered report from the crash-report notifier.
struct CrashReportDialogArgs {};

// The problem-report dialog, opened from the logs page and its sharing sheet.
struct ReportProblemDialogArgs {};

// The log sharing sheet and the recent-logs sheet of the logs page.
struct LogsShareModalArgs {};
struct LogsRecentModalArgs {};
