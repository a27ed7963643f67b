/*
 * Assembles the application's identity from compiled-in package data, the release channel, the
 * host system and the environment. AppInfo::build reads the first and last of these through their
 * providers, and appInfoProvider exposes the result. environmentProvider must be overridden before
 * that, or the build fails.
 */
#include "app_info_provider.h"

#include <QSysInfo>

#ifndef QUILLMARSH_APP_VERSION
// A build that defines its own version must pass it as a quoted string, since QStringLiteral
// accepts only a literal; the same goes for the build number.
#define QUILLMARSH_APP_VERSION "0.0.0"
#endif
#ifndef QUILLMARSH_BUILD_NUMBER
#define QUILLMARSH_BUILD_NUMBER "0"
#endif

PackageInfo compiledPackageInfo() {
    return {QStringLiteral("Quillmarsh"), QStringLiteral(QUILLMARSH_APP_VERSION),
            QStringLiteral(QUILLMARSH_BUILD_NUMBER)};
}

QCoro::Task<AppInfoEntity> AppInfo::build(platform::Ref ref) {
    const auto package = ref.read(packageInfoProvider);
    const auto environment = ref.watch(environmentProvider);
    co_return AppInfoEntity{
        .name = package.name,
        .version = package.version,
        .buildNumber = package.buildNumber,
        .release = readRelease(),
        .operatingSystem = QStringLiteral("linux"),
        .operatingSystemVersion = QSysInfo::productVersion(),
        .environment = environment,
    };
}

// Throwing makes a forgotten override show up at first use instead of silently running with a
// default environment.
const platform::Provider<Environment> environmentProvider{
    "environmentProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> Environment { throw std::logic_error("override environmentProvider"); }};

const platform::Provider<PackageInfo> packageInfoProvider{"packageInfoProvider", platform::Lifetime::keepAlive(),
                                                          [](platform::Ref&) { return compiledPackageInfo(); }};

const platform::AsyncNotifierProvider<AppInfo> appInfoProvider{"appInfoProvider", platform::Lifetime::keepAlive()};
