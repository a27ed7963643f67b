#pragma once

#include "core/analytics/error_report_client.h"

// Handed to the report client so that events name the log pipeline; it hooks nothing itself.
class ErrorReportLogIntegration {
public:
    static inline const QString name = QStringLiteral("LoggingIntegration");

    void registerWith(ErrorReportOptions& options) const {
        if (!options.integrations.contains(name))
            options.integrations.append(name);
    }
};
