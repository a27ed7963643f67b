#pragma once

#include "features/app_update/model/remote_version_entity.h"

// NewVersionDialog: the offer of a newer release; follows the updater; closes with nothing.
struct NewVersionDialogArgs {
    // The running app's version for display.
    QString currentVersion;
    RemoteVersionEntity newVersion;
    bool canIgnore = false;
};
