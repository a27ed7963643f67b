#pragma once

// Disks that refuse writes, for tests of the code that writes files.
// - FileSizeLimit: every write past `bytes` in any file of this process fails (EFBIG), as a full disk fails it; works
//   for any user and needs nothing from the system.
// - SmallTmpfs: a real file system of a few pages mounted on a folder of the test, filled up or made read-only;
//   only root can mount, so the test skips where it cannot.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        // The limit's signal would end the process; ignored, the write fails with EFBIG instead.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    rlimit before_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

class SmallTmpfs {
public:
    // Mounts a tmpfs of `kib` KiB on `folder` (made when missing); mounted() says whether it worked.
    SmallTmpfs(const QString& folder, int kib)
        : folder_(folder) {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        mounted_ = geteuid() == 0 &&
                   ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallTmpfs() {
        if (mounted_)
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }

    // Writes a filler file until the file system has no byte left.
    void fill() const {
        QFile filler(QDir(folder_).filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
        const QByteArray byte(1, 'f');
        while (filler.write(byte) == 1) {
        }
    }

    // Every later write in it fails with "Read-only file system".
    bool makeReadOnly() const {
        return ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                       nullptr) == 0;
    }

private:
    QString folder_;
    bool mounted_ = false;
};

} // namespace testsupport
