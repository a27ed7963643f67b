#pragma once

#include "async/subscription.h"
#include "core/logger/log_record.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>

class QObject;

// The one stream every logger's records meet in. Each record reaches every listener synchronously, inside the
// logging call, in the order the listeners were attached. Listeners, the level and the sequence live on the owner
// thread (the application's thread, or the one that made the root before the application exists): a record
// logged on another thread keeps the time of its call and is handed to the owner thread's event loop.
class LogRoot {
public:
    using TimeSource = std::function<LogInstant()>;
    using Listener = std::function<void(const LogRecord&)>;

    explicit LogRoot(TimeSource now = systemTime);
    ~LogRoot();
    LogRoot(const LogRoot&) = delete;
    LogRoot& operator=(const LogRoot&) = delete;

    static LogInstant systemTime();

    const LoggingLevel& level() const { return level_; }
    void setLevel(LoggingLevel level) { level_ = std::move(level); }

    platform::Subscription listen(Listener listener);

    // Records below the root level are dropped. A listener that throws is skipped: logging never throws. A record
    // that a listener logs is delivered after the current one; one logged while delivering such a record is dropped,
    // so a listener that logs cannot recurse or loop.
    void log(const LoggingLevel& level, const QString& loggerName, const QString& message,
             std::optional<platform::Error> error = std::nullopt,
             std::optional<platform::StackTrace> stackTrace = std::nullopt);

    LogInstant now() const { return now_(); }

private:
    void deliver(LogRecord record);
    void dispatch(LogRecord record);

    TimeSource now_;
    // Lives on the owner thread; records from other threads are queued to it and dropped with it.
    std::unique_ptr<QObject> owner_;
    LoggingLevel level_ = LoggingLevel::all;
    qint64 nextSequence_ = 0;
    quint64 nextListenerId_ = 0;
    std::map<quint64, Listener> listeners_;
    bool delivering_ = false;
    bool deliveringNested_ = false;
    std::deque<LogRecord> nested_;
};
