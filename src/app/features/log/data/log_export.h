#pragma once

#include "core/logger/log_record.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>

// The records as log lines joined with "\n", without a final line break.
QString logLinesOf(const QList<LogRecord>& records);

// Offers the save dialog for `file` (suggesting its own name) and copies it to the chosen path: "File saved" and
// true, or "Could not save the file" and false when the copy failed; a cancelled dialog gives false silently.
// On a television it offers the file to a phone instead: true once a phone downloaded it.
QCoro::Task<bool> saveFileAs(platform::ProviderContainer& container, QString file);

// Puts the lines on the clipboard: "Copied to clipboard", or the hint to export when the clipboard refuses them.
QCoro::Task<void> copyLogLines(platform::ProviderContainer& container, QList<LogRecord> records);

// Writes the lines to "app-logs.txt" (replacing it) and offers it through saveFileAs. A failed write is logged
// and shown as "Could not save the file"; the answer is then false.
QCoro::Task<bool> exportLogLines(platform::ProviderContainer& container, QList<LogRecord> records);
