#pragma once

#include <QString>

namespace platform {

// An exclusive lock between processes on a lock file, held as an advisory lock on the open file (flock): it dies
// with the process that holds it, so a holder that was killed leaves no lock behind, whatever the file holds (empty,
// another program's owner line, a process that is gone). The file is removed when the lock is released.
class LockFile {
public:
    explicit LockFile(QString path);
    ~LockFile();

    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    enum class Outcome { locked, heldByOther, unavailable };
    // Tries for at most `waitMs`. `unavailable`: the lock file cannot be made (a folder that cannot be written);
    // errorString() says why.
    Outcome tryLock(int waitMs);
    void unlock();

    QString errorString() const { return error_; }

private:
    QString path_;
    int fd_ = -1;
    QString error_;
};

} // namespace platform
