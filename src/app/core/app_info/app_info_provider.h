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
inline const platform::Provider<Environment> environmentProvider{
    "environmentProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> Environment { throw std::logic_error("override environmentProvider"); }};

inline const platform::Provider<PackageInfo> packageInfoProvider{"packageInfoProvider", platform::Lifetime::keepAlive(),
                                                                 [](platform::Ref&) { return compiledPackageInfo(); }};

class AppInfo : public platform::AsyncNotifier<AppInfoEntity> {
public:
    QCoro::Task<AppInfoEntity> build(platform::Ref ref) override;
};

inline const platform::AsyncNotifierProvider<AppInfo> appInfoProvider{"appInfoProvider",
                                                                      platform::Lifetime::keepAlive()};
