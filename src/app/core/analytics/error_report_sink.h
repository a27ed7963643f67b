#pragma once

#include "core/analytics/error_report_client.h"
#include "core/logger/log_root.h"

#include <memory>

// The record handler: drops what may not be reported, turns SEVERE and above into an event and INFO and above into
// a trail entry. It filters inside the logging call and hands the capture to the client on the next turn of the
// GUI thread's event loop, so the logging call never waits for the client. It never logs: it runs inside a logging
// call.
void handleRecordForReport(const LogRecord& record, const std::shared_ptr<ErrorReportClient>& client);

// The one sink of the process: attaching while attached does nothing.
void attachErrorReportSink(LogRoot& root, std::shared_ptr<ErrorReportClient> client);
void detachErrorReportSink();
bool isErrorReportSinkAttached();
