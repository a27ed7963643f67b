#pragma once

#include "core/analytics/error_report_client.h"
#include "core/logger/logger.h"
#include "core/preferences/key_value_store.h"
#include "state/providers.h"

#include <memory>

// The client records are reported to; this build's sends nothing. Tests override it with a recording one.
std::shared_ptr<ErrorReportClient> makeErrorReportClient();
extern const platform::Provider<std::shared_ptr<ErrorReportClient>> errorReportClientProvider;

// The log root the sink listens to: the process's own.
extern const platform::Provider<LogRoot*> errorReportLogRootProvider;

// The service endpoint of this build (empty: nothing leaves the machine).
QString errorReportEndpoint();

// Whether the user reports errors ("enable_analytics"). A failed switch returns to the previous value and
// propagates its error; the controller then accepts the next call.
class AnalyticsController : public platform::AsyncNotifier<bool>, private AppLogger {
public:
    static inline const QString preferenceKey = QStringLiteral("enable_analytics");

    AnalyticsController();

    QCoro::Task<bool> build(platform::Ref ref) override;

    QCoro::Task<void> enableAnalytics();
    QCoro::Task<void> disableAnalytics();

private:
    struct Switch {
        bool previous = false;
        std::shared_ptr<KeyValueStore> preferences;
        std::shared_ptr<ErrorReportClient> client;
    };

    // Logs the switch and enters loading; none when a switch is under way or there is no data yet.
    std::optional<Switch> beginSwitch(const QString& logLine);
    // The current data when no switch is under way; none otherwise.
    std::optional<bool> idleValue() const;

    bool busy_ = false;
};

extern const platform::AsyncNotifierProvider<AnalyticsController> analyticsControllerProvider;
