#include "core/logger/log_root.h"

LogRoot::LogRoot(TimeSource now)
    : now_(std::move(now)) {}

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
    if (level < level_)
        return;
    const LogRecord record{level,           message,          loggerName,           now_(),
                           nextSequence_++, std::move(error), std::move(stackTrace)};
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
