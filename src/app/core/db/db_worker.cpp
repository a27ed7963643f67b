#include "core/db/db_worker.h"

#include "core/db/db_exceptions.h"
#include "core/db/db_steps.h"
#include "core/utils/owner_only.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <sqlite3.h>

namespace {

// SQLite's folder for temporary files is process-wide; it is set once, before the first connection opens.
void setTemporaryDirectoryOnce(const QString& directory) {
    static std::once_flag once;
    std::call_once(once, [&] {
        if (!directory.isEmpty())
            sqlite3_temp_directory = sqlite3_mprintf("%s", QDir::toNativeSeparators(directory).toUtf8().constData());
    });
}

// An older version created the file and its journals readable by everyone.
void keepOwnerOnly(const QString& path) {
    for (const QString& ending : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        QFile file(path + ending);
        constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        if (file.exists() && (file.permissions() & others))
            file.setPermissions(ownerOnly);
    }
}

// Refusals a wipe cannot mend: the file or its folder cannot be written, or the disk is full.
bool isNotWritable(const SqliteException& error) {
    switch (error.code()) {
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_FULL:
        return true;
    default:
        return false;
    }
}

// A folder that refuses SQLite's journal lets the file open and be read, and fails only the first write, with a raw
// error deep in some later action: a write that is rolled back finds that out at the open.
void probeWrite(SqlConnection& connection) {
    const int version = connection.userVersion();
    connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
    connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
    connection.execute(QStringLiteral("ROLLBACK"));
}

} // namespace

DbWorker::DbWorker(int schemaVersion, QString temporaryDirectory)
    : schemaVersion_(schemaVersion)
    , temporaryDirectory_(std::move(temporaryDirectory)) {}

void DbWorker::ensureOpen() {
    const QString& path = path_;
    if (connection_.isOpen())
        return;
    setTemporaryDirectoryOnce(temporaryDirectory_);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo(path).isDir())
        throw DbPathNotAFileException(path);
    keepOwnerOnly(path);
    try {
        connection_.open(path);
        // An older file that cannot be written fails its first migration step or index; it is not damaged, and
        // a wipe would delete it for nothing.
        if (connection_.isReadOnly())
            throw DbNotWritableException(path, QStringLiteral("the file is read-only"));
        DbMigration::run(connection_, schemaVersion_);
        DbMigration::ensureNameIndex(connection_);
        probeWrite(connection_);
    } catch (const SqliteException& error) {
        connection_.close();
        if (isNotWritable(error))
            throw DbNotWritableException(path, QString::fromUtf8(error.what()));
        throw;
    } catch (...) {
        connection_.close();
        throw;
    }
}

DbWorker::Deliveries DbWorker::rerun(const DbChange& change) {
    Deliveries deliveries;
    if (!connection_.isOpen())
        return deliveries;
    for (const auto& [id, watch] : watches_) {
        if ((watch->tables() & change.tables) == 0)
            continue;
        if (auto delivery = watch->run(connection_, &change))
            deliveries.push_back(std::move(delivery));
    }
    return deliveries;
}
