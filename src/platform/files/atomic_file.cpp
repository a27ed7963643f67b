#include "files/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

AtomicFile::AtomicFile(const QString& path)
    : path_(path)
    , file_(path) {
    // Never write the target in place, even where no temporary file can be made beside it.
    file_.setDirectWriteFallback(false);
}

AtomicFile::~AtomicFile() {
    cancel();
}

bool AtomicFile::open(std::optional<QFileDevice::Permissions> permissions) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("cannot write"), file_.errorString());
    if (permissions && !file_.setPermissions(*permissions))
        return fail(QStringLiteral("cannot set the permissions of"), file_.errorString());
    return true;
}

bool AtomicFile::write(QByteArrayView bytes) {
    if (!error_.isEmpty() || !file_.isOpen())
        return false;
    if (bytes.isEmpty())
        return true;
    if (file_.write(bytes.data(), bytes.size()) != bytes.size() || file_.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot write"), file_.errorString());
    return true;
}

bool AtomicFile::commit() {
    if (!error_.isEmpty() || !file_.isOpen())
        return false;
    // QSaveFile syncs too but ignores the answer; a sync that fails may have lost bytes already written.
    int synced = 0;
    do {
        synced = ::fdatasync(file_.handle());
    } while (synced != 0 && errno == EINTR);
    if (synced != 0)
        return fail(QStringLiteral("cannot sync"), QString::fromLocal8Bit(std::strerror(errno)));
    done_ = true;
    if (!file_.commit())
        return fail(QStringLiteral("cannot replace"), file_.errorString());
    return true;
}

void AtomicFile::cancel() {
    if (done_)
        return;
    done_ = true;
    if (!file_.isOpen())
        return;
    // cancelWriting() only marks the file; the commit then removes the temporary file.
    file_.cancelWriting();
    file_.commit();
}

bool AtomicFile::fail(const QString& what, const QString& why) {
    if (error_.isEmpty())
        error_ = what + QLatin1Char(' ') + path_ + QStringLiteral(": ") + why;
    cancel();
    return false;
}

std::optional<QString> writeFileAtomically(const QString& path, QByteArrayView bytes,
                                           std::optional<QFileDevice::Permissions> permissions) {
    AtomicFile file(path);
    if (file.open(permissions) && file.write(bytes) && file.commit())
        return std::nullopt;
    return file.errorString();
}

} // namespace platform
