/*
 * Joins the start check to the dialog: checkOnStart() decides whether there is a release to offer,
 * and without one nothing is shown.
 */
#include "features/app_update/notifier/update_offer.h"

#include "core/app_info/app_info_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "features/app_update/notifier/app_update_notifier.h"

QCoro::Task<void> offerUpdateOnStart(platform::Ref ref) {
    auto checked = ref.notifier(appUpdateNotifierProvider).checkOnStart();
    const auto release = co_await checked;
    if (!release)
        co_return;
    auto infoTask = ref.readFuture(appInfoProvider);
    const AppInfoEntity info = co_await infoTask;
    // The last argument lets the user ignore the release.
    auto shown = ref.notifier(dialogNotifierProvider).showNewVersion(info.presentVersion(), *release, true);
    co_await shown;
}
