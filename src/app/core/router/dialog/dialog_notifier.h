#pragma once

#include "core/router/dialog/dialog_args.h"
#include "core/router/dialog/diagnostics_dialog_args.h"
#include "core/router/dialog/setting_dialog_args.h"
#include "core/router/dialog/profile_dialog_args.h"
#include "core/router/dialog/keep_top_dialog_args.h"
#include "core/router/dialog/proxy_dialog_args.h"
#include "core/router/dialog/root_nav_key.h"
#include "features/app_update/model/new_version_dialog_args.h"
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
    QCoro::Task<bool> showConfirmation(QString title, QString message, std::optional<Glyph> icon = std::nullopt,
                                       std::optional<QString> positiveBtnTxt = std::nullopt);
    // The hint that no profile is chosen; completes when it is closed.
    virtual QCoro::Task<void> showNoActiveProfile();
    // The notice before connecting with experimental options: true to go on. Shown only while an experimental
    // option is on and the user has not turned the notice off; otherwise true at once.
    virtual QCoro::Task<bool> showExperimentalFeatureNotice();
    // The offer to search on without a time limit for the outbound named name: true for Deep search.
    virtual QCoro::Task<bool> showDeepSearch(QString name);
    // The consent before adding a free profile: true for Continue.
    virtual QCoro::Task<bool> showFreeProfileConsent(QString title, QString consent);
    // A text received from a phone: true to import it, false to discard it, none when dismissed.
    virtual QCoro::Task<std::optional<bool>> showPhoneEntry(QString text, QString address);
    // Offers a saved file to a phone (where there is no file-save dialog): true once a phone downloaded it.
    virtual QCoro::Task<bool> showDownloadToPhone(QString filePath);
    // What closing the window does: the chosen action, none when dismissed.
    virtual QCoro::Task<std::optional<ActionsAtClosing>> showActionAtClosing(ActionsAtClosing current);

    // The error alert of a presented error; completes when it is closed.
    virtual QCoro::Task<void> showCustomAlertFromErr(Presentation error);
    // The same alert with an action button: true when the user pressed it; false when closed otherwise or no root.
    virtual QCoro::Task<bool> showAlertWithAction(Presentation error, QString action);

    // The consent to the WARP or Psiphon terms: true when the user agreed; false for Decline, a dismissal or no root.
    virtual QCoro::Task<bool> showWarpLicense();
    virtual QCoro::Task<bool> showPsiphonLicense();

    // How to use the local proxy from this machine, with the choice that sets "hide-local-proxy-on-pick";
    // completes when it is closed.
    virtual QCoro::Task<void> showLocalProxy();
    // The proxy for other devices of the local network, with its QR code; no "Don't show again".
    virtual QCoro::Task<void> showLanSharingQr();

    // Hide or exit after a close request; completes when it is closed.
    virtual QCoro::Task<void> showWindowClosing();

    // Asks nothing: always connectWithAdmin, at once.
    virtual QCoro::Task<VpnAdminBgDialogResult> showVpnAdminBgService();

    // Shows the waiting dialog (only its Back button closes it) while op runs. op ending first removes the dialog
    // and answers op's own answer; Back answers false at once (op runs on, its outcome dropped); op failing first
    // removes the dialog and passes the error on. Without a root, op's answer.
    virtual QCoro::Task<bool> runWhileVpnAdminWaiting(std::function<QCoro::Task<bool>()> op);

    // The keep-top question for a big subscription; none when dismissed.
    virtual QCoro::Task<std::optional<KeepTopAnswer>> showKeepTop(std::vector<RegionCount> countries, int count,
                                                                  QStringList selected, std::int64_t keep, bool quick);
    // The hand-picking of a profile's proxies: the chosen tags, none when dismissed.
    virtual QCoro::Task<std::optional<QStringList>> showKeepTags(ProfileEntity profile, std::vector<ProxyEntry> entries);

    // The profile screens' dialogs. The ids the user kept ticked, or none.
    virtual QCoro::Task<std::optional<QStringList>> showRemoveInactiveProfiles(std::vector<InactiveProfile> entries);
    // link: the subscription share link, none for a local profile; loadConfig builds the configuration text.
    virtual QCoro::Task<void> showShareProfile(std::optional<QString> link, std::function<QCoro::Task<QString>()> loadConfig,
                                               QString name);
    virtual QCoro::Task<void> showDownloadFailure(ProfileDownloadFailure failure, QString title);
    virtual QCoro::Task<void> showSortProfiles();

    // The proxies page's speed test of shownCount proxies, with the number of fastest to test: true to start.
    virtual QCoro::Task<bool> showSpeedTest(int shownCount);
    // The keep-tags dialog's speed test: the target, none when cancelled.
    virtual QCoro::Task<std::optional<SpeedTestTarget>> showPickerSpeedTest(int shownCount, int chosenCount);
    // The details of one outbound; completes when they are closed.
    virtual QCoro::Task<void> showProxyInfo(kcore::OutboundInfo outbound);
    // Why an outbound is not secure; completes when it is closed.
    virtual QCoro::Task<void> showInsecureProxyNote(kcore::OutboundInfo outbound);
    // One proxy shared as a configuration (QR code when short enough); loadConfig throws when it cannot be built.
    virtual QCoro::Task<void> showShareProxy(QString title, QString name, QString hint,
                                             std::function<QCoro::Task<QString>()> loadConfig);
    // The offer of a newer release (canIgnore adds "Ignore"); completes when it is closed.
    virtual QCoro::Task<void> showNewVersion(QString currentVersion, RemoteVersionEntity newVersion, bool canIgnore);
    // The crash-report and problem-report dialogs; each completes when its dialog closes (at once without a root).
    virtual QCoro::Task<void> showCrashReport();
    virtual QCoro::Task<void> showReportProblem();
    // A choice from options: the chosen one, none for Reset (after onReset ran), Cancel or a dismissal.
    // flagOf gives the country code of a flag shown before an option (empty: none); showFlag takes it from a title
    // ending in "(XX)".
    template <typename T>
    QCoro::Task<std::optional<T>> showSettingPicker(QString title, QList<T> options, T selected,
                                                    std::function<QString(const T&)> getTitle,
                                                    std::function<void()> onReset,
                                                    std::function<QString(const T&)> flagOf = {},
                                                    bool showFlag = false) {
        SettingPickerDialogArgs args{std::move(title), {}, int(options.indexOf(selected)), std::move(onReset), {}};
        for (const T& option : options) {
            const QString text = getTitle(option);
            args.titles << text;
            args.flags << (flagOf ? flagOf(option) : showFlag ? flagCodeOfTitle(text) : QString());
        }
        auto shown = show<int>(DialogView::of(std::move(args)));
        const auto index = co_await shown;
        if (!index || *index < 0 || *index >= options.size())
            co_return std::nullopt;
        co_return options[*index];
    }

    // A value typed by the user. The text is mapped with mapTo; without it, a text T is the text and any other T
    // none. A text the validator refuses keeps the dialog open with an error. Reset runs onReset and answers none;
    // the optional action runs its callback and answers the text (text T) or none.
    template <typename T>
    QCoro::Task<std::optional<T>> showSettingInput(
        QString title, T initialValue, std::function<std::optional<T>(const QString&)> mapTo = {},
        std::function<bool(const QString&)> validator = {},
        std::function<std::optional<QString>(const T&)> valueFormatter = {}, QStringList possibleValues = {},
        std::function<void()> onReset = {},
        std::optional<std::pair<QString, std::function<void()>>> optionalAction = std::nullopt,
        bool digitsOnly = false) {
        constexpr bool isText = std::is_same_v<T, QString>;
        QString initialText;
        if (auto formatted = valueFormatter ? valueFormatter(initialValue) : std::nullopt)
            initialText = *formatted;
        else if constexpr (isText)
            initialText = initialValue;
        else if constexpr (std::is_arithmetic_v<T>)
            initialText = QString::number(initialValue);
        bool actionTaken = false;
        if (optionalAction) {
            auto callback = std::move(optionalAction->second);
            optionalAction->second = [callback = std::move(callback), &actionTaken] {
                actionTaken = true;
                if (callback)
                    callback();
            };
        }
        auto shown = show<QString>(DialogView::of(SettingInputDialogArgs{
            std::move(title), std::move(initialText), std::move(validator), std::move(possibleValues),
            std::move(onReset), std::move(optionalAction), digitsOnly}));
        const auto text = co_await shown;
        if (!text)
            co_return std::nullopt;
        if (mapTo && !actionTaken)
            co_return mapTo(*text);
        if constexpr (isText)
            co_return *text;
        else
            co_return std::nullopt;
    }

    // One of options by radio rows labelled from texts (by textForm of the option, else the text form itself);
    // Reset answers defaultValue.
    template <typename T>
    QCoro::Task<std::optional<T>> showSettingRadio(QString title, QList<T> options, T selected, T defaultValue,
                                                   QHash<QString, QString> texts,
                                                   std::function<QString(const T&)> textForm) {
        SettingRadioDialogArgs args{std::move(title), {}, int(options.indexOf(selected)),
                                    int(options.indexOf(defaultValue))};
        for (const T& option : options) {
            const QString form = textForm(option);
            args.labels << texts.value(form, form);
        }
        auto shown = show<int>(DialogView::of(std::move(args)));
        const auto index = co_await shown;
        if (!index)
            co_return std::nullopt;
        if (*index < 0 || *index >= options.size())
            co_return defaultValue;
        co_return options[*index];
    }

    // The ticked route-rule protocols, none when cancelled.
    QCoro::Task<std::optional<QStringList>> showSettingCheckbox(QString title, QStringList selected,
                                                                QHash<QString, QString> texts);
    // A text: answered trimmed; an empty text or one the validator refuses keeps the dialog open.
    QCoro::Task<std::optional<QString>> showSettingText(
        QString title, std::function<std::optional<QString>(const QString&)> validator = {}, QString value = {});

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

extern const platform::NotifierProvider<DialogNotifier> dialogNotifierProvider;
