#include "features/crash_report/data/report_services.h"

const platform::Provider<std::shared_ptr<ReportServices>> reportServicesProvider{
    "reportServicesProvider", platform::Lifetime::keepAlive(), buildReportServices};
