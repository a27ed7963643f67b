#include "core/logger/log_root.h"

#include "core/model/error_text.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

LogRoot::LogRoot(TimeSource now)
    : now_(std::move(now))
    , owner_(std::make_unique<QObject>()) {
    if (const QCoreApplication* app = QCoreApplication::instance())
        owner_->moveToThread(app->thread());
}

LogRoot::~LogRoot() = default;

LogInstant LogRoot::systemTime() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

platform::Subscription LogRoot::listen(Listener listener) {
    const quint64 id = nextListenerId_++;
    listeners_.emplace(id, std::move(listener));
    return platform::Subscription([this, id] { listeners_.erase(id); });
}

void LogRoot::log(const LoggingLevel& level, const QString& loggerName, const QString& message,
                  std::optional<platform::Error> error, std::optional<platform::StackTrace> stackTrace) {
    // An expected failure is told by its text: its trace would only cost resolving (a fraction of a second and
    // tens of megabytes of debug information) whenever the line is written or shown.
    if (error && isExpectedError(error->exception)) {
        error->stackTrace = {};
        stackTrace.reset();
    }
    LogRecord record{level, message, loggerName, now_(), 0, std::move(error), std::move(stackTrace)};
    if (QThread::currentThread() == owner_->thread()) {
        deliver(std::move(record));
        return;
    }
    QMetaObject::invokeMethod(
        owner_.get(), [this, record = std::move(record)]() mutable { deliver(std::move(record)); },
        Qt::QueuedConnection);
}

void LogRoot::deliver(LogRecord record) {
    if (record.level < level_)
        return;
    if (delivering_) {
        if (!deliveringNested_)
            nested_.push_back(std::move(record));
        return;
    }
    delivering_ = true;
    dispatch(std::move(record));
    deliveringNested_ = true;
    while (!nested_.empty()) {
        LogRecord next = std::move(nested_.front());
        nested_.pop_front();
        dispatch(std::move(next));
    }
    deliveringNested_ = false;
    delivering_ = false;
}

void LogRoot::dispatch(LogRecord record) {
    record.sequenceNumber = nextSequence_++;
    // Ids ascend in attach order; a listener attached or removed during the delivery is honoured by the lookup.
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        const quint64 id = it->first;
        Listener listener = it->second;
        try {
            listener(record);
        } catch (...) {
        }
        it = listeners_.upper_bound(id);
    }
}
