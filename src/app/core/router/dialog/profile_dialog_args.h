#pragma once

#include "features/profile/model/profile_entity.h"
#include "features/profile/model/profile_failure.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The arguments of the profile screens' dialogs.

// RemoveInactiveProfilesDialog: closes with the ticked ids (QStringList), or nothing.
struct RemoveInactiveProfilesDialogArgs {
    std::vector<InactiveProfile> entries;
};

// DownloadFailureDialog: what failed and the caller's title ("Failed to update profile").
struct DownloadFailureDialogArgs {
    ProfileDownloadFailure failure;
    QString title;
};

// ShareProfileDialog: a profile's link as a QR code and its configuration to copy, share or save.
struct ShareProfileDialogArgs {
    QString name;
    // None: "Share profile".
    std::optional<QString> title;
    // None: the profile's hint.
    std::optional<QString> configHint;
    // Whether a QR code of the compact configuration may be shown.
    bool showConfigQr = false;
    std::optional<QString> link;
    // Started once when the dialog opens; throws when the configuration cannot be built.
    std::function<QCoro::Task<QString>()> loadConfig;
};

// SortProfilesDialog: offers the sort keys and the direction; closes with nothing.
struct SortProfilesDialogArgs {};
