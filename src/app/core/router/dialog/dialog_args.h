#pragma once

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
