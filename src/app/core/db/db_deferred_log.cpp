/*
 * Queues warnings in a list of the calling thread, without a lock, until take() on that same
 * thread empties it.
 */
#include "core/db/db_deferred_log.h"

#include "core/logger/logger.h"

namespace DbDeferredLog {

namespace {
thread_local std::vector<std::function<void()>> pending;
} // namespace

void warning(const QString& loggerName, const QString& message) {
    pending.emplace_back([loggerName, message] { infraLogger(loggerName).warning(message); });
}

std::vector<std::function<void()>> take() {
    return std::exchange(pending, {});
}

} // namespace DbDeferredLog
