#pragma once

#include "state/providers.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

// An installed application as the per-app routing pages show it.
struct AppPackageInfo {
    QString packageName;
    QString name;
    // Encoded image bytes; empty without an icon.
    QByteArray icon;

    bool operator==(const AppPackageInfo&) const = default;
};

// The platform's list of installed applications. Desktop Linux has no per-application routing by package, so the
// run's service lists none; the seam lets tests list some.
class InstalledApps {
public:
    virtual ~InstalledApps() = default;
    // All applications (system and non-launchable ones included unless excludeSystemApps), with icons on request.
    virtual QCoro::Task<QList<AppPackageInfo>> getInstalledApps(bool withIcons, bool excludeSystemApps) = 0;
};

class NoInstalledApps final : public InstalledApps {
public:
    QCoro::Task<QList<AppPackageInfo>> getInstalledApps(bool, bool) override { co_return {}; }
};

extern const platform::Provider<std::shared_ptr<InstalledApps>> installedAppsProvider;
