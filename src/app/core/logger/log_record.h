/*
 * Carries one logged event, as plain values, from the logging call to the listeners.
 */
#pragma once

#include "async/error.h"
#include "async/stack_trace.h"
#include "core/logger/log_level.h"

#include <QString>
#include <chrono>
#include <optional>

// Record times keep microseconds, which QDateTime does not.
using LogInstant = std::chrono::sys_time<std::chrono::microseconds>;

struct LogRecord {
    LoggingLevel level;
    QString message;
    QString loggerName;
    LogInstant time;
    // Stays 0 until the root dispatches the record, so dropped records use up no number.
    qint64 sequenceNumber = 0;
    std::optional<platform::Error> error;
    std::optional<platform::StackTrace> stackTrace;
};
