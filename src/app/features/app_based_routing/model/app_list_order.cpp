/*
 * Decides which apps the per-app list shows and in what order. Without a search, shownApps sorts
 * by the rank from priority; with one, it filters and keeps the given order.
 */
#include "features/app_based_routing/model/app_list_order.h"

#include <algorithm>

namespace app_list_order {

// Lower ranks come first. The user's selection is tested first, so it gives 1 even beside a
// removed mark; an automatic pick the user removed falls to 3.
int priority(const AppPkgFlags& flags, const QString& package) {
    const auto found = flags.constFind(package);
    if (found == flags.cend())
        return 4;
    const std::int64_t f = found.value();
    if (pkg_flag::has(f, PkgFlag::userSelection))
        return 1;
    if (pkg_flag::has(f, PkgFlag::autoSelection) && !pkg_flag::has(f, PkgFlag::forceDeselection))
        return 2;
    return 3;
}

QList<AppPackageInfo> shownApps(const QList<AppPackageInfo>& apps, const AppPkgFlags& flags, const QString& search) {
    if (search.trimmed().isEmpty()) {
        QList<AppPackageInfo> sorted = apps;
        // Stable, so apps of equal rank keep their incoming order.
        std::stable_sort(sorted.begin(), sorted.end(), [&flags](const AppPackageInfo& a, const AppPackageInfo& b) {
            return priority(flags, a.packageName) < priority(flags, b.packageName);
        });
        return sorted;
    }
    const QString needle = search.toLower();
    QList<AppPackageInfo> found;
    for (const auto& app : apps) {
        if (app.name.toLower().contains(needle) || app.packageName.toLower().contains(needle))
            found << app;
    }
    return found;
}

// Compares only the number of marked packages: 5 to 6 gives false, 5 to 7 true, and 5 to 0 false
// because next is empty.
bool needsResort(const AppPkgFlags& previous, const AppPkgFlags& next) {
    return !next.isEmpty() && std::abs(next.size() - previous.size()) > 1;
}

} // namespace app_list_order
