/*
 * Renders the application's identity as text for different readers and hashes it for use as a key.
 * All of it is computed from the fields on each call, so nothing needs refreshing when a field
 * changes.
 */
#include "app_info_entity.h"

#include <QHashFunctions>

QString AppInfoEntity::userAgent() const {
    return QStringLiteral("KorvaneNext/") + version + QStringLiteral(" (") + operatingSystem +
           QStringLiteral(") like ClashMeta v2ray sing-box");
}

// Version 1.2.0 reads "1.2.0" in prod and "1.2.0 dev" in dev.
QString AppInfoEntity::presentVersion() const {
    if (environment == Environment::prod)
        return version;
    return version + QLatin1Char(' ') + environmentName(environment);
}

QString AppInfoEntity::format() const {
    return name + QStringLiteral(" v") + version + QStringLiteral(" (") + buildNumber + QStringLiteral(") [") +
           environmentName(environment) + QStringLiteral("]\n") + releaseName(release) + QStringLiteral(" release\n") +
           operatingSystem + QStringLiteral(" [") + operatingSystemVersion + QLatin1Char(']');
}

// The leading :: is needed because the member toString hides the free functions of that name.
QString AppInfoEntity::toString() const {
    return QStringLiteral("AppInfoEntity(name: ") + name + QStringLiteral(", version: ") + version +
           QStringLiteral(", buildNumber: ") + buildNumber + QStringLiteral(", release: ") + ::toString(release) +
           QStringLiteral(", operatingSystem: ") + operatingSystem + QStringLiteral(", operatingSystemVersion: ") +
           operatingSystemVersion + QStringLiteral(", environment: ") + ::toString(environment) + QLatin1Char(')');
}

// Covers the same fields as the defaulted equality, so equal values hash alike. A field added to
// the struct joins the equality by itself but must be added here by hand.
size_t qHash(const AppInfoEntity& info, size_t seed) {
    return qHashMulti(seed, info.name, info.version, info.buildNumber, static_cast<int>(info.release),
                      info.operatingSystem, info.operatingSystemVersion, static_cast<int>(info.environment));
}
