#pragma once

#include "features/app_based_routing/data/installed_apps.h"
#include "features/app_based_routing/model/pkg_flag.h"

#include <QList>

namespace app_list_order {

// 1 for an app the user chose, 2 for a pure automatic choice, 3 for any other app with a row, 4 without a row.
int priority(const AppPkgFlags& flags, const QString& package);

// The apps the page lists: with a blank search all of them by priority (stable, nothing else compared); otherwise
// those whose name or package name contains the search text, ignoring case, in the order given.
QList<AppPackageInfo> shownApps(const QList<AppPackageInfo>& apps, const AppPkgFlags& flags, const QString& search);

// A new flags map reorders the list only when it changed by more than one entry (an import, not a single toggle
// under the pointer).
bool needsResort(const AppPkgFlags& previous, const AppPkgFlags& next);

} // namespace app_list_order
