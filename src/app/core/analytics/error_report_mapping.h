#pragma once

#include "core/analytics/error_report_client.h"
#include "core/logger/log_record.h"

#include <exception>
#include <optional>

// Whether an event carrying this error may leave the machine: never for network failures and expected outcomes.
bool canSendEvent(const std::exception_ptr& error);
// Whether a record carrying this error leaves a trace at all: expected-but-measured failures still leave trail entries.
bool canLogEvent(const std::exception_ptr& error);

// The report level of a log level: "debug", "info", "warning", "error", "fatal", or none.
std::optional<QString> toReportLevel(const LoggingLevel& level);
Breadcrumb toBreadcrumb(const LogRecord& record);
ReportEvent toReportEvent(const LogRecord& record);

// Drops events that must not be sent; strips the user from the rest.
std::optional<ReportEvent> reportBeforeSend(ReportEvent event, const ReportHint& hint);
