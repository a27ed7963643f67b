/*
 * Turns a release into display and log text and finds one of its files by exact name.
 */
#include "features/app_update/model/remote_version_entity.h"

QString RemoteVersionEntity::presentVersion() const {
    if (flavor == Environment::prod)
        return version;
    return version + u' ' + environmentName(flavor);
}

// The pointer refers into this entity's own list, so it is valid only while the entity lives and
// assets is unchanged.
const ReleaseAsset* RemoteVersionEntity::asset(const QString& name) const {
    for (const auto& file : assets)
        if (file.name == name)
            return &file;
    return nullptr;
}

QString RemoteVersionEntity::toString() const {
    QStringList names;
    for (const auto& file : assets)
        names << file.name;
    // One arg call fills the placeholders in a single pass, so a "%20" in the url is not taken for
    // a placeholder.
    return QStringLiteral("RemoteVersionEntity(version: %1, buildNumber: %2, releaseTag: %3, preRelease: %4, url: %5, "
                          "publishedAt: %6, flavor: %7, assets: [%8], changelog: %9)")
        .arg(version, buildNumber, releaseTag, preRelease ? QStringLiteral("true") : QStringLiteral("false"), url,
             publishedAt.toString(Qt::ISODateWithMs), environmentName(flavor), names.join(QStringLiteral(", ")),
             changelog ? QString::number(changelog->size()) + QStringLiteral(" characters") : QStringLiteral("null"));
}
