/*
 * Keeps a small JSON record beside the database while a wipe is under way, so that an interrupted
 * one can be noticed later. begin writes the record, pending reads it back and finish deletes it;
 * the record's presence is the only state.
 */
#include "core/db/db_wipe_journal.h"

#include "core/db/db_exceptions.h"
#include "core/db/db_files.h"
#include "core/utils/json_reading.h"
#include "core/utils/owner_only.h"
#include "files/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace DbWipeJournal {

QString journalPath(const QString& databaseFile) {
    return QFileInfo(databaseFile).dir().filePath(QStringLiteral("db.wipe.json"));
}

QString buildingPath(const QString& databaseFile) {
    return QFileInfo(databaseFile).dir().filePath(QStringLiteral("db.wipe.sqlite"));
}

// The copy is made before the record is written, so a record never names a copy not yet made.
// Without a database file the recorded name is empty.
Pending begin(const QString& databaseFile) {
    Pending wipe;
    if (QFileInfo::exists(databaseFile)) {
        wipe.copy = DbFiles::copyPathFor(databaseFile);
        DbFiles::copyAside(databaseFile, wipe.copy);
    }
    // Only the name: the record stays right when the folder is moved.
    const nlohmann::ordered_json json{{"copy", QFileInfo(wipe.copy).fileName().toStdString()}};
    const QString journal = journalPath(databaseFile);
    if (const auto failure =
            platform::writeFileAtomically(journal, QByteArray::fromStdString(json.dump()), ownerOnly))
        throw DbCopyFailedException(journal, *failure);
    return wipe;
}

std::optional<Pending> pending(const QString& databaseFile) {
    const QString journal = journalPath(databaseFile);
    QFile file(journal);
    // A record that cannot be opened counts as no wipe, but is not deleted, unlike an unusable one
    // below.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto json = readJsonDocument(file.read(64 * 1024), {.maxDepth = 4, .maxBytes = 64 * 1024});
    file.close();
    bool readable = false;
    QString name;
    if (json && json->is_object()) {
        if (const auto copy = json->find("copy"); copy != json->end() && copy->is_string()) {
            readable = true;
            name = QString::fromStdString(copy->get<std::string>());
        }
    }
    // A name only: anything with a folder in it was not written by us.
    if (!readable || name.contains(u'/')) {
        QFile::remove(journal);
        return std::nullopt;
    }
    Pending wipe;
    // An empty name is valid: there was nothing to copy, and the wipe is still pending.
    if (!name.isEmpty()) {
        wipe.copy = QFileInfo(databaseFile).dir().filePath(name);
        // The named copy is gone, so the record is dropped and no wipe is reported.
        if (!QFileInfo(wipe.copy).isFile()) {
            QFile::remove(journal);
            return std::nullopt;
        }
    }
    return wipe;
}

void discardBuilding(const QString& databaseFile) {
    DbFiles::remove(buildingPath(databaseFile));
}

// Until this runs, pending keeps reporting the wipe, so call it last.
void finish(const QString& databaseFile) {
    QFile::remove(journalPath(databaseFile));
}

} // namespace DbWipeJournal
