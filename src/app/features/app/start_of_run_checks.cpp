/*
 * Supplies the checks made at the start of a run by forwarding each to the feature that owns it:
 * the crash-report notifier and the update offer. The keep-alive provider builds one object, which
 * holds its own copy of the Ref so that the coroutines can use it after the factory has returned.
 */
#include "features/app/start_of_run_checks.h"

#include "features/app_update/notifier/update_offer.h"
#include "features/crash_report/notifier/crash_report_notifier.h"

namespace {

class AppStartOfRunChecks final : public StartOfRunChecks {
public:
    explicit AppStartOfRunChecks(platform::Ref ref) : ref_(std::move(ref)) {}

    QCoro::Task<void> checkCrashReport() override {
        co_await ref_.notifier(crashReportNotifierProvider).checkOnStart();
    }
    QCoro::Task<void> checkUpdate() override { co_await offerUpdateOnStart(ref_); }

private:
    platform::Ref ref_;
};

} // namespace

std::shared_ptr<StartOfRunChecks> appStartOfRunChecks(platform::Ref& ref) {
    return std::make_shared<AppStartOfRunChecks>(ref);
}

const platform::Provider<std::shared_ptr<StartOfRunChecks>> startOfRunChecksProvider{
    "startOfRunChecksProvider", platform::Lifetime::keepAlive(), appStartOfRunChecks};
