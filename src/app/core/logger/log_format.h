#pragma once

#include "core/logger/log_record.h"

#include <optional>

// Whether a record's origin can be found without waiting: it has no stack trace, or its trace is resolved.
bool originReady(const LogRecord& record);

// The one-line text of a record: "<time of day> [<SHORT LEVEL>] [<logger>] <message>". With `waitForOrigin` false
// (the GUI thread) an unresolved trace is not read: the line is the message alone.
QString formatRecord(const LogRecord& record, bool waitForOrigin = true);

// The message, followed by "  <-  " and the origin when the stack trace has one (see formatRecord's waitForOrigin).
QString messageOf(const LogRecord& record, bool waitForOrigin = true);

// "<member> (<file>:<line>)" of the first frame in the application's own sources outside the logging code.
std::optional<QString> originOf(const std::optional<platform::StackTrace>& stackTrace);

// "HH:mm:ss.zzz" in local time, with three more digits when the microseconds within the millisecond are not zero.
QString timeOfDayOf(LogInstant time);

// Where the application's sources lie, as the debug information names them (ends with "/").
const QString& appSourceRoot();
