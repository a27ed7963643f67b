#include "core/router/dialog/widgets/chain_license_dialog.h"
#include "core/router/dialog/widgets/custom_alert_dialog.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/local_proxy_dialog.h"
#include "features/window/widget/window_closing_dialog.h"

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
    views.add<WindowClosingDialogArgs>([&container](const WindowClosingDialogArgs& args, QWidget* window) -> QDialog* {
        return new WindowClosingDialog(args, container, window);
    });
    return views;
}
