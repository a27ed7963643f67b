#include "core/router/dialog/widgets/chain_license_dialog.h"
#include "core/router/dialog/widgets/custom_alert_dialog.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/local_proxy_dialog.h"
#include "features/profile/add/add_profile_modal.h"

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
    return views;
}
