/*
 * Turns a profile id into paths under the working directory, which the provider takes from the
 * resolved application directories.
 */
#include "features/profile/data/profile_path_resolver.h"

#include <QDir>

QString ProfilePathResolver::directory() const {
    return QDir(workingDir_).filePath(QStringLiteral("configs"));
}

QString ProfilePathResolver::file(const QString& id) const {
    return QDir(directory()).filePath(id + QStringLiteral(".json"));
}

QString ProfilePathResolver::tempFile(const QString& id) const {
    // file() adds the extension: id "abc" gives "configs/abc.tmp.json".
    return file(id + QStringLiteral(".tmp"));
}

const platform::Provider<ProfilePathResolver> profilePathResolverProvider{
    "profilePathResolverProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref& ref) { return ProfilePathResolver(ref.watch(appDirectoriesProvider).value().workingDir); }};
