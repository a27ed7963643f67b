#pragma once

#include "core/model/failure.h"
#include "features/chain/model/chain_mode.h"

#include <QString>

#include <optional>

// The arguments of the dialog views that DialogNotifier opens, one struct per view. A view's widget registers
// itself for its struct (DialogViews); the notifier only ever builds these values.

// ConfirmationDialog: closes with true for the positive button, false for Cancel.
struct ConfirmationDialogArgs {
    QString title;
    QString message;
    // Name of an icon from the theme, none for no icon.
    std::optional<QString> icon;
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
