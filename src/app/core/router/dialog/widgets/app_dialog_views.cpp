#include "core/router/dialog/widgets/chain_license_dialog.h"
#include "core/router/dialog/widgets/custom_alert_dialog.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/local_proxy_dialog.h"
#include "features/common/widget/qr_code_dialog.h"
#include "features/profile/add/add_profile_modal.h"
#include "features/profile/widget/download_failure_dialog.h"
#include "features/profile/widget/remove_inactive_profiles_dialog.h"

DialogViews appDialogViews(platform::ProviderContainer& container) {
    DialogViews views;
    views.add<CustomAlertDialogArgs>([&container](const CustomAlertDialogArgs& args, QWidget* window) -> QDialog* {
        return new CustomAlertDialog(args, container, window);
    });
    views.add<ChainLicenseDialogArgs>([&container](const ChainLicenseDialogArgs& args, QWidget* window) -> QDialog* {
        return new ChainLicenseDialog(args, container, window);
    });
    views.add<ProxyDialogArgs>([&container](const ProxyDialogArgs& args, QWidget* window) -> QDialog* {
        return new LocalProxyDialog(args, container, window);
    });
    views.add<AddProfileModalArgs>([&container](const AddProfileModalArgs& args, QWidget* window) -> QDialog* {
        return new AddProfileModal(args, container, window);
    });
    views.add<RemoveInactiveProfilesDialogArgs>(
        [&container](const RemoveInactiveProfilesDialogArgs& args, QWidget* window) -> QDialog* {
            return new RemoveInactiveProfilesDialog(args, container, window);
        });
    views.add<DownloadFailureDialogArgs>([&container](const DownloadFailureDialogArgs& args, QWidget* window) -> QDialog* {
        return new DownloadFailureDialog(args, container, window);
    });
    views.add<ShareProfileDialogArgs>([&container](const ShareProfileDialogArgs& args, QWidget* window) -> QDialog* {
        return new ShareProfileDialog(args, container, window);
    });
    return views;
}
