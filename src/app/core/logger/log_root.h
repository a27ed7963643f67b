#pragma once

#include "async/subscription.h"
#include "core/logger/log_record.h"

#include <functional>
#include <map>

// The one stream every logger's records meet in. Each record reaches every listener synchronously, inside the
// logging call, in the order the listeners were attached. Used on the GUI thread only.
class LogRoot {
public:
    using TimeSource = std::function<LogInstant()>;
    using Listener = std::function<void(const LogRecord&)>;

    explicit LogRoot(TimeSource now = systemTime);

    static LogInstant systemTime();

    const LoggingLevel& level() const { return level_; }
    void setLevel(LoggingLevel level) { level_ = std::move(level); }

    platform::Subscription listen(Listener listener);

    // Records below the root level are dropped. A listener that throws is skipped: logging never throws.
    void log(const LoggingLevel& level, const QString& loggerName, const QString& message,
             std::optional<platform::Error> error = std::nullopt,
             std::optional<platform::StackTrace> stackTrace = std::nullopt);

    LogInstant now() const { return now_(); }

private:
    TimeSource now_;
    LoggingLevel level_ = LoggingLevel::all;
    qint64 nextSequence_ = 0;
    quint64 nextListenerId_ = 0;
    std::map<quint64, Listener> listeners_;
};
