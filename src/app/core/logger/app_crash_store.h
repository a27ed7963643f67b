#pragma once

#include "async/stack_trace.h"
#include "core/logger/log_record.h"

#include <QString>
#include <functional>
#include <optional>

// Crash texts: one small file per uncaught error in "app_crashes" of the working directory, at most 20 a run,
// the newest 10 kept on disk. Every write is synchronous, so a crash text is on disk before the hook returns.
class AppCrashStore {
public:
    static constexpr int maxPerRun = 20;
    static constexpr int keptOnDisk = 10;

    explicit AppCrashStore(std::function<LogInstant()> now);

    // Makes "app_crashes" in the working directory; on failure crash texts stay off for the run.
    bool open(const QString& workingDir);
    const std::optional<QString>& folder() const { return folder_; }

    // Headline, "\n\ntime: ", the UTC time, "\n\n", the trace or "(no stack trace)", "\n".
    QString crashText(const QString& headline, const std::optional<platform::StackTrace>& stackTrace) const;

    // Writes one crash text (owner only) unless the store is closed, the run's limit is reached or it repeats the
    // last one apart from its time.
    void record(const QString& text);

    // "<UTC year-month-day T hours-minutes-seconds-millis>-ui.txt": names sort in time order.
    static QString fileNameFor(LogInstant time);

private:
    void prune() const;

    std::function<LogInstant()> now_;
    std::optional<QString> folder_;
    int recorded_ = 0;
    // The last recorded text without its time.
    std::optional<QString> lastText_;
    std::optional<LogInstant> lastTime_;
};

// ISO 8601 in UTC: milliseconds, microseconds only when not zero, then "Z".
QString utcIsoTextOf(LogInstant time);
