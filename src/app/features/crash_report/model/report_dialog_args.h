#pragma once

// The problem-report dialog: ReportProblemDialog (about page, logs page, logs share sheet) and CrashReportDialog
// (the offer of the previous run's crash). Both close with nothing.
struct ReportProblemDialogArgs {};
struct CrashReportDialogArgs {};
