#include "core/db/db_files.h"

#include "core/utils/owner_only.h"
#include "files/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace DbFiles {

namespace {

constexpr qint64 chunkSize = 1 << 20;

} // namespace

const QStringList& sideEndings() {
    static const QStringList endings{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
    return endings;
}

QString brokenCopyPath(const QString& file) {
    return QFileInfo(file).dir().filePath(QStringLiteral("db.broken.sqlite"));
}

bool copyPrivately(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    platform::AtomicFile target(to);
    if (!target.open(ownerOnly))
        return false;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(chunkSize);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            return false;
        if (!target.write(chunk))
            return false;
    }
    return target.commit();
}

void copyAside(const QString& file, const QString& copy) {
    if (!QFileInfo::exists(file))
        return;
    copyPrivately(file, copy);
    for (const auto& ending : sideEndings()) {
        if (QFileInfo::exists(file + ending))
            copyPrivately(file + ending, copy + ending);
        else
            QFile::remove(copy + ending);
    }
}

void remove(const QString& file) {
    QStringList endings{QString()};
    endings += sideEndings();
    for (const auto& ending : endings) {
        QFile target(file + ending);
        if (target.exists() && !target.remove())
            throw std::runtime_error(
                QStringLiteral("cannot delete %1: %2").arg(target.fileName(), target.errorString()).toStdString());
    }
}

QString keepCopy(const QString& copy, const QString& stamp) {
    if (!QFileInfo::exists(copy))
        return copy;
    const QFileInfo info(copy);
    const QString kept = info.dir().filePath(QStringLiteral("db.broken-") + stamp + QStringLiteral(".sqlite"));
    if (!QFile::rename(copy, kept))
        return copy;
    for (const auto& ending : sideEndings()) {
        if (QFileInfo::exists(copy + ending))
            QFile::rename(copy + ending, kept + ending);
    }
    return kept;
}

} // namespace DbFiles
