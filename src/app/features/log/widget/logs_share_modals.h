#pragma once

#include "core/logger/log_category.h"
#include "core/logger/log_record.h"
#include "core/router/dialog/diagnostics_dialog_args.h"
#include "core/theme/app_icons.h"
#include "state/providers.h"

#include <QDialog>
#include <optional>

class LogFilterBar;
class QLabel;

// The sheet of everything the logs can leave the client as: the recent in-memory log, the client's and the core's
// log files and the core's last crash text (those of `files`: found with content as the sheet was asked for), and
// the diagnostics report.
class LogsShareModal : public QDialog {
    Q_OBJECT
public:
    LogsShareModal(platform::ProviderContainer& container, const LogsShareModalArgs& files, QWidget* parent = nullptr);

private:
    void addEntry(const QString& name, Glyph glyph, const QString& title, const QString& subtitle,
                  std::function<void()> action);

    platform::ProviderContainer& container_;
};

// The recent in-memory log with filters of its own (taken from the logs page once, never stored), its count, and
// copy or export of the lines that match.
class LogsRecentModal : public QDialog {
    Q_OBJECT
public:
    LogsRecentModal(platform::ProviderContainer& container, QWidget* parent = nullptr);

    const QList<LogRecord>& lines() const { return copy_; }

private:
    void rebuild();

    platform::ProviderContainer& container_;
    std::optional<LogCategory> category_;
    LoggingLevel minLevel_;
    QString text_;
    QList<LogRecord> copy_;
    LogFilterBar* filters_;
    QLabel* count_;
};
