#include "files/lock_file.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int retryMs = 10;

} // namespace

LockFile::LockFile(QString path)
    : path_(std::move(path)) {}

LockFile::~LockFile() {
    unlock();
}

LockFile::Outcome LockFile::tryLock(int waitMs) {
    if (fd_ >= 0)
        return Outcome::locked;
    const QByteArray name = QFile::encodeName(path_);
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return Outcome::unavailable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The holder before may have removed the file between our open and our lock: the lock must be on the
            // file that is at the path now.
            struct stat opened {};
            struct stat current {};
            if (::fstat(fd, &opened) == 0 && ::stat(name.constData(), &current) == 0 &&
                opened.st_dev == current.st_dev && opened.st_ino == current.st_ino) {
                fd_ = fd;
                return Outcome::locked;
            }
            ::close(fd);
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK && error != EINTR) {
            error_ = QString::fromLocal8Bit(std::strerror(error));
            return Outcome::unavailable;
        }
        if (deadline.hasExpired()) {
            error_ = QStringLiteral("held by another process");
            return Outcome::heldByOther;
        }
        QThread::msleep(retryMs);
    }
}

void LockFile::unlock() {
    if (fd_ < 0)
        return;
    // Removed while still held, so no one locks a file that is about to go.
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
    fd_ = -1;
}

} // namespace platform
