#pragma once

#include "core/app_info/app_info_entity.h"
#include "state/providers.h"

#include <stdexcept>

// The bundle's package information; compiled-in on this platform.
struct PackageInfo {
    QString name;
    QString version;
    QString buildNumber;
};

PackageInfo compiledPackageInfo();

// Has no value of its own: start-up overrides it.
extern const platform::Provider<Environment> environmentProvider;

extern const platform::Provider<PackageInfo> packageInfoProvider;

class AppInfo : public platform::AsyncNotifier<AppInfoEntity> {
public:
    QCoro::Task<AppInfoEntity> build(platform::Ref ref) override;
};

extern const platform::AsyncNotifierProvider<AppInfo> appInfoProvider;
