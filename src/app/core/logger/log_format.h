#pragma once

#include "core/logger/log_record.h"

#include <optional>

// The one-line text of a record: "<time of day> [<SHORT LEVEL>] [<logger>] <message>".
QString formatRecord(const LogRecord& record);

// The message, followed by "  <-  " and the origin when the stack trace has one.
QString messageOf(const LogRecord& record);

// "<member> (<file>:<line>)" of the first frame in the application's own sources outside the logging code.
std::optional<QString> originOf(const std::optional<platform::StackTrace>& stackTrace);

// "HH:mm:ss.zzz" in local time, with three more digits when the microseconds within the millisecond are not zero.
QString timeOfDayOf(LogInstant time);

// Where the application's sources lie, as the debug information names them (ends with "/").
const QString& appSourceRoot();
