#pragma once

#include "core/analytics/error_report_client.h"

// The client of this build: there is no outside service, so it keeps the options it was given and sends nothing,
// whatever it is handed.
class SilentErrorReportClient final : public ErrorReportClient {
public:
    QCoro::Task<void> init(ErrorReportOptions options) override;
    QCoro::Task<void> close() override;
    // Never: the endpoint is empty and there is no transport.
    bool isEnabled() const override { return false; }

    void captureEvent(ReportEvent, ReportHint) override {}
    void addBreadcrumb(Breadcrumb) override {}

    const std::optional<ErrorReportOptions>& options() const { return options_; }

private:
    std::optional<ErrorReportOptions> options_;
};
