/*
 * Finds the core's executable and library on disk. find() hands in() the running program's folder
 * and the override from the environment, and in() tests its candidate folders in order through
 * existing(), where the first regular file wins.
 */
#include "korvanecore/core_interface/core_locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kExecutable = QStringLiteral("korvane-core");
const QString kLibrary = QStringLiteral("libkorvane-core.so");

std::optional<QString> existing(const QStringList& folders, const QString& name) {
    for (const QString& folder : folders) {
        const QFileInfo file(QDir(folder).filePath(name));
        if (file.isFile())
            return QDir::cleanPath(file.absoluteFilePath());
    }
    return std::nullopt;
}

} // namespace

CoreLocations CoreLocations::in(const QString& programDir, const QString& overrideDir) {
    if (!overrideDir.isEmpty()) {
        const QString folder = QDir(overrideDir).absolutePath();
        // The library path is given here without a check that it exists, so an override folder
        // never falls back to another one.
        return {existing({folder}, kExecutable), QDir(folder).filePath(kLibrary)};
    }
    const QStringList folders{programDir, QDir(programDir).filePath(QStringLiteral("../lib/quillmarsh"))};
    return {existing(folders, kExecutable), existing(folders, kLibrary).value_or(kLibrary)};
}

CoreLocations CoreLocations::find() {
    return in(QCoreApplication::applicationDirPath(), qEnvironmentVariable("QUILLMARSH_CORE_DIR"));
}
