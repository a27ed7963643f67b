#pragma once

#include <QString>

#include <optional>

// The record of a confirmed wipe that has not finished ("db.wipe.json" beside the database): which copy of the old
// data it rebuilds from. The new database is built under "db.wipe.sqlite" and renamed over db.sqlite only when it
// is complete, so the old file stays until then; a start that finds the record finishes the wipe from the copy.
// Blocking file work: run it on the database's worker.
namespace DbWipeJournal {

struct Pending {
    // The copy of the old data; empty when there was no database file (the wipe rebuilds from profile files only).
    QString copy;
};

QString journalPath(const QString& databaseFile);
// Where the new database is built.
QString buildingPath(const QString& databaseFile);

// Copies the database aside (DbFiles::copyPathFor: a good earlier copy is never replaced by a worse one), then
// records the wipe. Throws DbCopyFailedException, having changed nothing, when the copy or the record cannot be
// written whole.
Pending begin(const QString& databaseFile);
// The unfinished wipe, if any. A record whose copy is gone is removed (nothing is left to rebuild from), and so is
// one that cannot be read.
std::optional<Pending> pending(const QString& databaseFile);
// Removes what an earlier attempt left of the new database, so building starts afresh.
void discardBuilding(const QString& databaseFile);
// The wipe is done: the record goes.
void finish(const QString& databaseFile);

} // namespace DbWipeJournal
