/*
 * A test double for the error report client that stores events and breadcrumbs in public vectors
 * and counts init and close calls, so a test can inspect them or switch on a failure beforehand.
 */
#pragma once

#include "core/analytics/error_report_client.h"

#include <stdexcept>

namespace analyticstest {

// Keeps what it is handed; applies the before-send hook as a real client would before sending.
class RecordingErrorReportClient : public ErrorReportClient {
public:
    QCoro::Task<void> init(ErrorReportOptions given) override {
        // Counted before the failure check, so a failed start still shows up in initCalls while
        // options stays as it was.
        ++initCalls;
        if (failInit)
            throw std::runtime_error("the report client failed to start");
        options = std::move(given);
        co_return;
    }
    QCoro::Task<void> close() override {
        ++closeCalls;
        if (failClose)
            throw std::runtime_error("the report client failed to close");
        options.reset();
        co_return;
    }
    bool isEnabled() const override { return false; }

    void captureEvent(ReportEvent event, ReportHint hint) override {
        // Copied first because the event is moved into the hook below; without options or a hook
        // nothing reaches sent.
        captured.push_back(event);
        if (options && options->beforeSend) {
            if (auto kept = options->beforeSend(std::move(event), hint))
                sent.push_back(std::move(*kept));
        }
    }
    void addBreadcrumb(Breadcrumb breadcrumb) override { breadcrumbs.push_back(std::move(breadcrumb)); }

    bool failInit = false;
    bool failClose = false;
    int initCalls = 0;
    int closeCalls = 0;
    std::optional<ErrorReportOptions> options;
    std::vector<ReportEvent> captured;
    std::vector<ReportEvent> sent;
    std::vector<Breadcrumb> breadcrumbs;
};

} // namespace analyticstest
