/*
 * Provides the installed-applications service for the whole run, by default one that lists
 * nothing.
 */
#include "features/app_based_routing/data/installed_apps.h"

const platform::Provider<std::shared_ptr<InstalledApps>> installedAppsProvider{
    "installedAppsProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> std::shared_ptr<InstalledApps> { return std::make_shared<NoInstalledApps>(); }};
