/*
 * Copies, replaces and removes a SQLite database together with its side files. copyPathFor picks a
 * target, copyAside copies the set there through copyPrivately, and remove or putInPlace then
 * clears or swaps the originals; keepCopy moves a copy out of the way of later ones. The only
 * state is the files themselves, so the order of the steps is what protects the data. Originals
 * may be touched only after copyAside has returned without throwing.
 */
#include "core/db/db_files.h"

#include "core/db/db_exceptions.h"
#include "core/utils/owner_only.h"
#include "files/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace DbFiles {

namespace {

constexpr qint64 chunkSize = 1 << 20;

// fsync of a file or a folder (the folder holds the rename).
bool syncToDisk(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    // close may overwrite errno, and the callers turn errno into their error text, so the value
    // fsync left is put back.
    errno = error;
    return synced;
}

} // namespace

const QStringList& sideEndings() {
    static const QStringList endings{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
    return endings;
}

QString brokenCopyPath(const QString& file) {
    return QFileInfo(file).dir().filePath(QStringLiteral("db.broken.sqlite"));
}

QString copyPathFor(const QString& file) {
    // Equal size still replaces the earlier copy: a database of 8192 bytes over a copy of 8192
    // gives db.broken.sqlite again, while one of 4096 bytes goes to db.broken-2.sqlite or the next
    // free number.
    const QString base = brokenCopyPath(file);
    const QFileInfo earlier(base);
    // Something other than a file in the copy's place makes the copy fail, as it should: it is not a copy to keep.
    if (!earlier.exists() || !earlier.isFile() ||
        (looksLikeDatabase(file) && QFileInfo(file).size() >= earlier.size()))
        return base;
    const QDir folder = earlier.dir();
    for (int n = 2;; ++n) {
        const QString numbered = folder.filePath(QStringLiteral("db.broken-%1.sqlite").arg(n));
        if (!QFileInfo::exists(numbered))
            return numbered;
    }
}

bool looksLikeDatabase(const QString& file) {
    // The explicit length makes the closing zero byte part of the 16 bytes compared; a shorter
    // file reads fewer bytes and so never matches.
    static const QByteArray header("SQLite format 3\0", 16);
    QFile bytes(file);
    return bytes.open(QIODevice::ReadOnly) && bytes.read(header.size()) == header;
}

bool copyPrivately(const QString& from, const QString& to, QString* reason) {
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return fail(source.errorString());
    platform::AtomicFile target(to);
    if (!target.open(ownerOnly))
        return fail(target.errorString());
    qint64 written = 0;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(chunkSize);
        // An empty chunk alone is no failure; only with a reported error does it end the copy, and
        // it does so before commit.
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            return fail(source.errorString());
        if (!target.write(chunk))
            return fail(target.errorString());
        written += chunk.size();
    }
    if (!target.commit())
        return fail(target.errorString());
    // The copy is only trusted when it is whole and on the disk.
    if (QFileInfo(to).size() != written)
        return fail(QStringLiteral("the copy holds %1 of %2 bytes").arg(QFileInfo(to).size()).arg(written));
    // The first sync makes the bytes durable, the second the name that commit gave them.
    if (!syncToDisk(to) || !syncToDisk(QFileInfo(to).absolutePath()))
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

void copyAside(const QString& file, const QString& copy) {
    if (!QFileInfo::exists(file))
        return;
    QString reason;
    if (!copyPrivately(file, copy, &reason))
        throw DbCopyFailedException(copy, reason);
    for (const auto& ending : sideEndings()) {
        if (!QFileInfo::exists(file + ending))
            QFile::remove(copy + ending);
        else if (!copyPrivately(file + ending, copy + ending, &reason))
            throw DbCopyFailedException(copy + ending, reason);
    }
}

void remove(const QString& file) {
    // The empty ending puts the main file first, so when it cannot be deleted the throw leaves its
    // journals beside it.
    QStringList endings{QString()};
    endings += sideEndings();
    for (const auto& ending : endings) {
        QFile target(file + ending);
        if (target.exists() && !target.remove())
            throw std::runtime_error(
                QStringLiteral("cannot delete %1: %2").arg(target.fileName(), target.errorString()).toStdString());
    }
}

void putInPlace(const QString& built, const QString& file) {
    const auto fail = [](const QString& what) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        throw std::runtime_error(QStringLiteral("%1: %2").arg(what, reason).toStdString());
    };
    if (!syncToDisk(built))
        fail(QStringLiteral("cannot sync ") + built);
    // A journal left beside the old file would be read into the new one.
    for (const auto& ending : sideEndings()) {
        QFile side(file + ending);
        if (side.exists() && !side.remove())
            fail(QStringLiteral("cannot delete ") + side.fileName());
    }
    // The POSIX call replaces an existing file in one step, where QFile::rename refuses when the
    // target exists.
    if (::rename(QFile::encodeName(built).constData(), QFile::encodeName(file).constData()) != 0)
        fail(QStringLiteral("cannot rename %1 to %2").arg(built, file));
    if (!syncToDisk(QFileInfo(file).absolutePath()))
        fail(QStringLiteral("cannot sync the folder of ") + file);
}

QString keepCopy(const QString& copy, const QString& stamp) {
    if (!QFileInfo::exists(copy))
        return copy;
    const QFileInfo info(copy);
    const QString kept = info.dir().filePath(QStringLiteral("db.broken-") + stamp + QStringLiteral(".sqlite"));
    // QFile::rename does not overwrite, so a stamp already used leaves the copy under its old
    // name.
    if (!QFile::rename(copy, kept))
        return copy;
    for (const auto& ending : sideEndings()) {
        if (QFileInfo::exists(copy + ending))
            QFile::rename(copy + ending, kept + ending);
    }
    return kept;
}

} // namespace DbFiles
