/*
 * Ties each dialog argument type to a factory that builds the matching widget. The type of the
 * arguments selects the factory, which gets those arguments and the window to use as parent, and
 * returns a new dialog. Filling the table builds no dialog; a constructor runs only when its
 * factory is called. The factories all capture the same container by reference, so it must outlive
 * the returned table and its copies.
 */
#include "core/router/dialog/profile_dialog_args.h"
#include "core/router/dialog/widgets/chain_license_dialog.h"
#include "core/router/dialog/widgets/custom_alert_dialog.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/proxy_dialog.h"
#include "features/app_based_routing/widget/app_list_share_modal.h"
#include "core/router/dialog/widgets/proxy_info_dialog.h"
#include "features/proxy/widget/outbound_info_widget.h"
#include "features/proxy/widget/speed_test_dialog.h"
#include "features/common/widget/qr_code_dialog.h"
#include "core/router/dialog/diagnostics_dialog_args.h"
#include "features/log/widget/logs_share_modals.h"
#include "features/app_update/widget/new_version_dialog.h"
#include "features/crash_report/widget/crash_report_dialog.h"
#include "features/profile/add/add_profile_modal.h"
#include "features/proxy/widget/keep_top/keep_tags_dialog.h"
#include "features/proxy/widget/keep_top/keep_top_dialog.h"
#include "features/log/widget/download_to_phone_dialog.h"
#include "features/profile/add/phone_import_panel.h"
#include "features/profile/widget/download_failure_dialog.h"
#include "features/profile/widget/remove_inactive_profiles_dialog.h"
#include "features/window/widget/window_closing_dialog.h"
#include "core/router/dialog/widgets/setting_dialogs.h"
#include "core/router/dialog/widgets/shared_dialogs.h"

DialogViews appDialogViews(platform::ProviderContainer& container) {
    DialogViews views;
    // The usual shape of an entry: the template argument is the key and must agree with the
    // lambda's first parameter. The declared return type turns the concrete class into the QDialog
    // pointer that the factories have in common.
    views.add<NewVersionDialogArgs>([&container](const NewVersionDialogArgs& args, QWidget* window) -> QDialog* {
        return new NewVersionDialog(args, container, window);
    });
    // The arguments select the entry and are not read. ReportDialog also serves the crash entry
    // below; the two differ only in the config they pass, and this one leaves it at its defaults.
    views.add<ReportProblemDialogArgs>([&container](const ReportProblemDialogArgs&, QWidget* window) -> QDialog* {
        return new ReportDialog(ReportDialogConfig{}, container, window);
    });
    views.add<CrashReportDialogArgs>([&container](const CrashReportDialogArgs&, QWidget* window) -> QDialog* {
        // The crash on offer is read once, as the dialog is built.
        ReportDialogConfig config;
        // Both flags are set before the lookup, so the dialog takes its crash form even when no
        // crash turns out to be on offer.
        config.crashVariant = true;
        config.offerTrace = false;
        // Two things can be absent here, the services and the offer. In either case crashName and
        // crash keep their defaults and the dialog is still built, so it has to cope with an empty
        // crash.
        if (const auto services = container.read(reportServicesProvider))
            if (const auto offered = services->offeredCrash()) {
                config.crashName = offered->first;
                config.crash = offered->second;
            }
        // The config is a local of this call and not needed afterwards, so it is moved into the
        // dialog.
        return new ReportDialog(std::move(config), container, window);
    });
    views.add<CustomAlertDialogArgs>([&container](const CustomAlertDialogArgs& args, QWidget* window) -> QDialog* {
        return new CustomAlertDialog(args, container, window);
    });
    // The dialog gets the arguments whole, so the meaning of an unset chosenCount is settled in
    // the widget and not here.
    views.add<SpeedTestDialogArgs>([&container](const SpeedTestDialogArgs& args, QWidget* window) -> QDialog* {
        return new SpeedTestDialog(args, container, window);
    });
    views.add<ProxyInfoDialogArgs>([&container](const ProxyInfoDialogArgs& args, QWidget* window) -> QDialog* {
        return new ProxyInfoDialog(args, container, window);
    });
    // Unlike the entry above, this one unwraps the arguments and passes only the outbound; a field
    // added to InsecureProxyNoteArgs would not reach the dialog without a change here.
    views.add<InsecureProxyNoteArgs>([&container](const InsecureProxyNoteArgs& args, QWidget* window) -> QDialog* {
        return new InsecureProxyNoteDialog(args.outbound, container, window);
    });
    // One entry serves both WARP and Psiphon: the mode inside the arguments selects texts and
    // links.
    views.add<ChainLicenseDialogArgs>([&container](const ChainLicenseDialogArgs& args, QWidget* window) -> QDialog* {
        return new ChainLicenseDialog(args, container, window);
    });
    views.add<ProxyDialogArgs>([&container](const ProxyDialogArgs& args, QWidget* window) -> QDialog* {
        return new ProxyDialog(args, container, window);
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
    // loadConfig travels inside the arguments as a callable. Passing it on starts nothing; the
    // configuration is only built once the callable is invoked.
    views.add<ShareProfileDialogArgs>([&container](const ShareProfileDialogArgs& args, QWidget* window) -> QDialog* {
        return new ShareProfileDialog(args, container, window);
    });
    views.add<AppListShareModalArgs>([&container](const AppListShareModalArgs& args, QWidget* window) -> QDialog* {
        return new AppListShareModal(args, container, window);
    });
    views.add<WindowClosingDialogArgs>([&container](const WindowClosingDialogArgs& args, QWidget* window) -> QDialog* {
        return new WindowClosingDialog(args, container, window);
    });
    // The generic question: title, message and the positive button's text come from the caller, so
    // a plain yes or no needs no new entry.
    views.add<ConfirmationDialogArgs>([&container](const ConfirmationDialogArgs& args, QWidget* window) -> QDialog* {
        return new ConfirmationDialog(args, container, window);
    });
    views.add<VpnAdminBgServiceDialogArgs>(
        [&container](const VpnAdminBgServiceDialogArgs& args, QWidget* window) -> QDialog* {
            return new VpnAdminBgServiceDialog(args, container, window);
        });
    // The argument type is only a key here: nothing of it reaches the constructor. The
    // experimental feature notice, the sort dialog and the recent logs below work the same way.
    views.add<NoActiveProfileDialogArgs>([&container](const NoActiveProfileDialogArgs&, QWidget* window) -> QDialog* {
        return new NoActiveProfileDialog(container, window);
    });
    views.add<ExperimentalFeatureNoticeDialogArgs>(
        [&container](const ExperimentalFeatureNoticeDialogArgs&, QWidget* window) -> QDialog* {
            return new ExperimentalFeatureNoticeDialog(container, window);
        });
    views.add<DeepSearchDialogArgs>([&container](const DeepSearchDialogArgs& args, QWidget* window) -> QDialog* {
        return new DeepSearchDialog(args, container, window);
    });
    views.add<FreeProfileConsentDialogArgs>(
        [&container](const FreeProfileConsentDialogArgs& args, QWidget* window) -> QDialog* {
            return new FreeProfileConsentDialog(args, container, window);
        });
    views.add<PhoneEntryDialogArgs>([&container](const PhoneEntryDialogArgs& args, QWidget* window) -> QDialog* {
        return new PhoneEntryDialog(args, container, window);
    });
    views.add<DownloadToPhoneDialogArgs>(
        [&container](const DownloadToPhoneDialogArgs& args, QWidget* window) -> QDialog* {
            return new DownloadToPhoneDialog(args, container, window);
        });
    // The arguments carry the current choice, which the dialog uses to mark and focus a row; the
    // new choice comes back as the dialog's result.
    views.add<ActionsAtClosingDialogArgs>(
        [&container](const ActionsAtClosingDialogArgs& args, QWidget* window) -> QDialog* {
            return new ActionsAtClosingDialog(args, container, window);
        });
    views.add<SettingPickerDialogArgs>(
        [&container](const SettingPickerDialogArgs& args, QWidget* window) -> QDialog* {
            return new SettingPickerDialog(args, container, window);
        });
    // The first of the four setting editors with their own argument structs. Validators and reset
    // actions come along as callables in the arguments, so this table needs no knowledge of the
    // setting being edited.
    views.add<SettingInputDialogArgs>([&container](const SettingInputDialogArgs& args, QWidget* window) -> QDialog* {
        return new SettingInputDialog(args, container, window);
    });
    // Works on row indexes only; the caller turns the chosen index back into a value.
    views.add<SettingRadioDialogArgs>([&container](const SettingRadioDialogArgs& args, QWidget* window) -> QDialog* {
        return new SettingRadioDialog(args, container, window);
    });
    views.add<SettingCheckboxDialogArgs>(
        [&container](const SettingCheckboxDialogArgs& args, QWidget* window) -> QDialog* {
            return new SettingCheckboxDialog(args, container, window);
        });
    views.add<SettingTextDialogArgs>([&container](const SettingTextDialogArgs& args, QWidget* window) -> QDialog* {
        return new SettingTextDialog(args, container, window);
    });
    views.add<SortProfilesDialogArgs>([&container](const SortProfilesDialogArgs&, QWidget* window) -> QDialog* {
        return new SortProfilesDialog(container, window);
    });
    // This constructor takes the container first and the files second, the reverse of the usual
    // order.
    views.add<LogsShareModalArgs>([&container](const LogsShareModalArgs& files, QWidget* window) -> QDialog* {
        return new LogsShareModal(container, files, window);
    });
    views.add<LogsRecentModalArgs>([&container](const LogsRecentModalArgs&, QWidget* window) -> QDialog* {
        return new LogsRecentModal(container, window);
    });
    // The two keep dialogs are independent entries. A KeepTopAnswer with keep 0 does not open
    // KeepTagsDialog from here; that takes a request of its own with KeepTagsDialogArgs.
    views.add<KeepTopDialogArgs>([&container](const KeepTopDialogArgs& args, QWidget* window) -> QDialog* {
        return new KeepTopDialog(args, container, window);
    });
    views.add<KeepTagsDialogArgs>([&container](const KeepTagsDialogArgs& args, QWidget* window) -> QDialog* {
        return new KeepTagsDialog(args, container, window);
    });
    // Returned by value: the factories move along with the table but still refer to the caller's
    // container.
    return views;
}
