#pragma once

#include "core/logger/log_path_resolver.h"
#include "core/logger/log_record.h"
#include "core/router/dialog/diagnostics_dialog_args.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>

// The records as log lines joined with "\n", without a final line break.
QString logLinesOf(const QList<LogRecord>& records);

// Offers the save dialog for `file` (suggesting its own name) and copies it to the chosen path on a worker thread,
// atomically: "File saved" and true, or "Could not save the file" and false when the copy failed; a cancelled dialog
// gives false silently. On a television it offers the file to a phone instead: true once a phone downloaded it.
QCoro::Task<bool> saveFileAs(platform::ProviderContainer& container, QString file);

// Puts the lines on the clipboard: "Copied to clipboard", or the hint to export when the clipboard refuses them.
QCoro::Task<void> copyLogLines(platform::ProviderContainer& container, QList<LogRecord> records);

// Writes the lines to "app-logs.txt" (replacing it, atomically, on a worker thread) and offers it through saveFileAs. A failed write is logged
// and shown as "Could not save the file"; the answer is then false.
QCoro::Task<bool> exportLogLines(platform::ProviderContainer& container, QList<LogRecord> records);

// The log files the sharing sheet offers: each only when it is a file with content (blocking: a worker's job).
LogsShareModalArgs logFilesWithContent(const LogPathResolver& paths);

// Looks for the log files off the GUI thread, then opens the sharing sheet with what it found.
QCoro::Task<void> openLogsShare(platform::ProviderContainer& container);
