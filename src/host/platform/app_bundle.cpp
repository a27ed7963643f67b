/*
 * Finds an install's folders and files from the path of its executable. The resource and library
 * lookups start at bundlePath and look at the disk on each call, as only the executable's path is
 * stored. info reaches its JSON file through resource and resourceDir. An empty executable path
 * travels through as empty results instead of an error.
 */
#include "platform/app_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <system_error>

namespace host {

namespace {

constexpr qint64 kMaxInfoBytes = 64 * 1024; // a handful of keys

QString existingDir(const QString& path) {
    return QFileInfo(path).isDir() ? QDir::cleanPath(path) : QString();
}

} // namespace

AppBundle AppBundle::current() {
    // With an error_code, read_symlink reports failure without throwing; the install then has an
    // empty path.
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return AppBundle(error ? QString() : QString::fromStdString(path.string()));
}

AppBundle AppBundle::forExecutable(const QString& executablePath) {
    return AppBundle(executablePath);
}

QString AppBundle::bundlePath() const {
    return executable_.isEmpty() ? QString() : QFileInfo(executable_).absolutePath();
}

QString AppBundle::resourceDir() const {
    const QString root = bundlePath();
    if (root.isEmpty())
        return {};
    // The folder beside the executable wins. For /usr/bin/app without /usr/bin/resources the
    // answer is /usr/share/quillmarsh, if that exists.
    if (QString beside = existingDir(root + QStringLiteral("/resources")); !beside.isEmpty())
        return beside;
    return existingDir(root + QStringLiteral("/../share/quillmarsh"));
}

QString AppBundle::privateLibraryDir() const {
    const QString root = bundlePath();
    if (root.isEmpty())
        return {};
    // The library file itself decides, not the folder: an existing lib/quillmarsh without it does
    // not count.
    for (const QString& dir : {root, QDir::cleanPath(root + QStringLiteral("/../lib/quillmarsh"))})
        if (QFileInfo(dir + QLatin1Char('/') + QLatin1String(kCoreLibraryFileName)).isFile())
            return dir;
    return {};
}

QString AppBundle::resource(const QString& relativePath) const {
    const QString dir = resourceDir();
    // Only the folder is known to exist here, not the resource.
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + relativePath;
}

QVariantMap AppBundle::info() const {
    const QString path = resource(QLatin1String(kBundleInfoFileName));
    if (path.isEmpty())
        return {};
    QFile file(path);
    // A file over the limit is ignored whole, not cut short; one of exactly 65536 bytes is still
    // read.
    if (!QFileInfo(path).isFile() || file.size() > kMaxInfoBytes || !file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxInfoBytes));
    return document.isObject() ? document.object().toVariantMap() : QVariantMap();
}

} // namespace host
