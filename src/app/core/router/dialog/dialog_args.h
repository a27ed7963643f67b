#pragma once

#include "core/model/failure.h"
#include "core/preferences/preference_enums.h"
#include "core/theme/app_icons.h"
#include "features/chain/model/chain_mode.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <optional>

// The arguments of the dialog views that DialogNotifier opens, one struct per view. A view's widget registers
// itself for its struct (DialogViews); the notifier only ever builds these values.

// ConfirmationDialog: closes with true for the positive button, false for Cancel.
struct ConfirmationDialogArgs {
    QString title;
    QString message;
    // Shown above the title; none for no icon.
    std::optional<Glyph> icon;
    std::optional<QString> positiveBtnTxt;
};

// VpnAdminBgServiceDialog: with waiting set, it shows the wait for the privileged background service and only its
// Back button closes it.
struct VpnAdminBgServiceDialogArgs {
    bool waiting = false;
};

// CustomAlertDialog: the error alert; closes with nothing.
struct CustomAlertDialogArgs {
    // None: the message alone.
    std::optional<QString> title;
    QString message;
    // A button that closes the alert with true: the way to the place that mends the error.
    std::optional<QString> action = std::nullopt;

    // With a message, the type is the title and the message the body; without, the type is the body.
    static CustomAlertDialogArgs fromErr(const Presentation& error) {
        if (error.message)
            return {error.type, *error.message};
        return {std::nullopt, error.type};
    }
};

// ChainLicenseDialog: the consent to the terms of the service of a chained hop (warp or psiphon); closes with true
// for Agree, false for Decline.
struct ChainLicenseDialogArgs {
    ChainMode mode = ChainMode::warp;
};

// ProxyDialog: how to use the local proxy; closes with nothing.
struct ProxyDialogArgs {
    // Offers the choice that sets "hide-local-proxy-on-pick".
    bool showDontShowAgain = false;
    // Opens on the form for other devices instead of this machine.
    bool startWithOtherDevices = false;
};

// WindowClosingDialog: hide or quit when the window's close button was pressed, optionally remembered; closes with
// false after Hide (Close quits the application instead of closing the dialog).
struct WindowClosingDialogArgs {};
// NoActiveProfileDialog: the hint to add a profile, with the link to the bot; closes with nothing.
struct NoActiveProfileDialogArgs {};

// ExperimentalFeatureNoticeDialog: closes with true for Connect; false for Cancel and for the Settings row.
struct ExperimentalFeatureNoticeDialogArgs {};

// DeepSearchDialog: closes with true for Deep search, false for Not now.
struct DeepSearchDialogArgs {
    // The display name of the outbound that found nothing.
    QString name;
};

// FreeProfileConsentDialog: the consent text (Markdown) before a free profile is added; true for Continue.
struct FreeProfileConsentDialogArgs {
    QString title;
    QString consent;
};

// PhoneEntryDialog: a text a phone sent, for review; true for Import, false for Discard, nothing when dismissed.
struct PhoneEntryDialogArgs {
    QString text;
    QString address;
};

// DownloadToPhoneDialog: offers one file to a phone on the local network; true once a phone downloaded it.
struct DownloadToPhoneDialogArgs {
    QString filePath;
};

// ActionsAtClosingDialog: closes with the chosen ActionsAtClosing.
struct ActionsAtClosingDialogArgs {
    ActionsAtClosing current = ActionsAtClosing::ask;
};

// SettingPickerDialog: one radio row per option; closes with the chosen row's index, none for Reset (after
// onReset ran) and Cancel.
struct SettingPickerDialogArgs {
    QString title;
    QStringList titles;
    int selected = -1;
    std::function<void()> onReset;
    // Per row, the country code of the flag shown before its title (empty: no flag).
    QStringList flags;
};

// The country code at the end of a title ("Germany (DE)" → "DE"), empty when there is none.
QString flagCodeOfTitle(const QString& title);
