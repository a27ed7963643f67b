#pragma once

#include "features/app_based_routing/data/installed_apps.h"

#include <QHash>
#include <QStringList>

// The per-app share sheet: the apps the user added to and removed from the automatic selection, with what is known
// of each installed app by package name.
struct AppListShareModalArgs {
    QStringList added;
    QStringList removed;
    QHash<QString, AppPackageInfo> apps;
};
