#pragma once

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QString>

#include <sqlite3.h>

namespace dbtest {

// SQLite's file layer as a user without write permission meets it, for tests that run as root (who may write
// anything): while it lives it is SQLite's default file layer, and it opens the named database file for reading only
// (as SQLite does when the file refuses writing) and refuses journals in the named folder (a read-only folder). Every
// connection it served must be closed before it goes.
class RefusingVfs {
public:
    RefusingVfs() {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "refusing";
        vfs_.pAppData = this;
        vfs_.xOpen = &RefusingVfs::open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~RefusingVfs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    RefusingVfs(const RefusingVfs&) = delete;
    RefusingVfs& operator=(const RefusingVfs&) = delete;

    void readOnlyFile(const QString& path) {
        QMutexLocker lock(&mutex_);
        readOnlyFile_ = canonical(path);
    }
    void refuseJournalsIn(const QString& folder) {
        QMutexLocker lock(&mutex_);
        refusedFolder_ = QFileInfo(folder).canonicalFilePath();
    }
    void allowAll() {
        QMutexLocker lock(&mutex_);
        readOnlyFile_.clear();
        refusedFolder_.clear();
    }

private:
    // The file's path with its folder resolved: journals do not exist yet when they are opened.
    static QString canonical(const QString& path) {
        const QFileInfo info(path);
        return QDir(QFileInfo(info.absolutePath()).canonicalFilePath()).filePath(info.fileName());
    }

    static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        auto* self = static_cast<RefusingVfs*>(vfs->pAppData);
        if (name) {
            const QString path = canonical(QString::fromUtf8(name));
            QMutexLocker lock(&self->mutex_);
            if ((flags & SQLITE_OPEN_MAIN_DB) && path == self->readOnlyFile_)
                flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
            const bool journal = flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL);
            if (journal && !self->refusedFolder_.isEmpty() && QFileInfo(path).absolutePath() == self->refusedFolder_)
                return SQLITE_CANTOPEN;
        }
        return self->real_->xOpen(self->real_, name, file, flags, outFlags);
    }

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    QMutex mutex_;
    QString readOnlyFile_;
    QString refusedFolder_;
};

} // namespace dbtest
