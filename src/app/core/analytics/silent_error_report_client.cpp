/*
 * Keeps the options from init until close; neither coroutine waits for anything.
 */
#include "core/analytics/silent_error_report_client.h"

QCoro::Task<void> SilentErrorReportClient::init(ErrorReportOptions options) {
    options_ = std::move(options);
    co_return;
}

QCoro::Task<void> SilentErrorReportClient::close() {
    options_.reset();
    co_return;
}
