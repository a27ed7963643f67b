/*
 * Looks after downloaded updates on disk: it prepares their folder, judges file names and computes
 * digests. POSIX calls are used where links, owners and access rights matter. Failures come back
 * in the return value, as a text, false or none. Hashing runs on the global thread pool and
 * reaches the waiting coroutine through a QPromise.
 */
#include "features/app_update/data/update_download_folder.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QThreadPool>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::expected<QString, QString> preparePrivateFolder(const QString& path) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return std::unexpected(QStringLiteral("cannot create ") + info.absolutePath());
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    // The rights are given at creation, so a new folder is at no moment open to others. EEXIST
    // passes because the tests below judge whatever is already there.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(QStringLiteral("cannot create ") + path);
    struct stat st {};
    // lstat() describes a link itself, where stat() would describe its target and let a link to a
    // folder through.
    if (::lstat(native.constData(), &st) != 0)
        return std::unexpected(QStringLiteral("cannot read ") + path);
    if (!S_ISDIR(st.st_mode))
        return std::unexpected(path + QStringLiteral(" is not a folder"));
    if (st.st_uid != ::geteuid())
        return std::unexpected(path + QStringLiteral(" belongs to another user"));
    // For mode 0755 the masked bits are 055, so the folder is narrowed; for 0700 they are 0 and
    // nothing is changed.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return std::unexpected(QStringLiteral("cannot make ") + path + QStringLiteral(" private"));
    return info.absoluteFilePath();
}

bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == u'.' || name == QStringLiteral("..") || name.size() > 255)
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QCoro::Task<std::optional<QString>> sha256OfFile(QString path) {
    // A QPromise cannot be copied, so a shared_ptr lets the pool's job keep it alive.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        std::optional<QString> digest;
        // O_NOFOLLOW: a link put in the file's place is not followed.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        // fstat() asks the open descriptor, so the type test and the hash concern the same file
        // even if the name is given to another meanwhile.
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            QFile file;
            // DontCloseHandle leaves the descriptor to the ::close() below, so it is not closed
            // twice.
            if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
                QCryptographicHash hash(QCryptographicHash::Sha256);
                if (hash.addData(&file))
                    digest = QString::fromLatin1(hash.result().toHex());
            }
        }
        if (fd >= 0)
            ::close(fd);
        // An empty digest is added too, because the waiting side expects a result from the future.
        promise->addResult(digest);
        promise->finish();
    });
    co_return co_await future;
}
