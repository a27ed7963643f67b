#pragma once

#include "core/router/dialog/dialog_args.h"
#include "core/router/dialog/profile_dialog_args.h"
#include "core/router/dialog/root_nav_key.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <any>
#include <functional>
#include <optional>
#include "async/result.h"

// The answer to the privileged-service question.
enum class VpnAdminBgDialogResult { connectWithAdmin, switchToSystemProxy, cancel };

// "VpnAdminBgDialogResult." and the value's name.
QString toString(VpnAdminBgDialogResult result);

// The one entry for modal dialogs, usable from code without a view of its own. Each typed operation builds the
// view's arguments, shows it on the root navigator (window-modal), awaits its closing and turns the value it closed
// with into its result. A dismissal gives null, which the bool operations report as false. No queue: a call while
// a dialog is open stacks a second one on top.
class DialogNotifier : public platform::Notifier<platform::Unit> {
public:
    platform::Unit build(platform::Ref& ref) override;

    // True for the positive button; false for Cancel, a dismissal or no root.
    QCoro::Task<bool> showConfirmation(QString title, QString message, std::optional<QString> icon = std::nullopt,
                                       std::optional<QString> positiveBtnTxt = std::nullopt);

    // The error alert of a presented error; completes when it is closed.
    virtual QCoro::Task<void> showCustomAlertFromErr(Presentation error);

    // The consent to the WARP or Psiphon terms: true when the user agreed; false for Decline, a dismissal or no root.
    virtual QCoro::Task<bool> showWarpLicense();
    virtual QCoro::Task<bool> showPsiphonLicense();

    // How to use the local proxy from this machine, with the choice that sets "hide-local-proxy-on-pick";
    // completes when it is closed.
    virtual QCoro::Task<void> showLocalProxy();

    // Asks nothing: always connectWithAdmin, at once.
    virtual QCoro::Task<VpnAdminBgDialogResult> showVpnAdminBgService();

    // Shows the waiting dialog (only its Back button closes it) while op runs. op ending first removes the dialog
    // and answers op's own answer; Back answers false at once (op runs on, its outcome dropped); op failing first
    // removes the dialog and passes the error on. Without a root, op's answer.
    virtual QCoro::Task<bool> runWhileVpnAdminWaiting(std::function<QCoro::Task<bool>()> op);

    // The profile screens' dialogs. The ids the user kept ticked, or none.
    virtual QCoro::Task<std::optional<QStringList>> showRemoveInactiveProfiles(std::vector<InactiveProfile> entries);
    // link: the subscription share link, none for a local profile; loadConfig builds the configuration text.
    virtual QCoro::Task<void> showShareProfile(std::optional<QString> link, std::function<QCoro::Task<QString>()> loadConfig,
                                               QString name);
    virtual QCoro::Task<void> showDownloadFailure(ProfileDownloadFailure failure, QString title);
    virtual QCoro::Task<void> showSortProfiles();
    virtual QCoro::Task<void> showNoActiveProfile();

    // The common path of the typed operations: shows view and completes with the value it was closed with, or null (dismissed, no root, no such view).
    template <typename T>
    QCoro::Task<std::optional<T>> show(DialogView view) {
        auto shown = showAny(std::move(view));
        auto value = co_await shown;
        if (!value)
            co_return std::nullopt;
        if (const T* typed = std::any_cast<T>(&*value))
            co_return *typed;
        co_return std::nullopt;
    }

private:
    QCoro::Task<std::optional<std::any>> showAny(DialogView view);

    std::shared_ptr<RootNavKey> key_;
};

inline const platform::NotifierProvider<DialogNotifier> dialogNotifierProvider{"dialogNotifierProvider",
                                                                               platform::Lifetime::keepAlive()};
