#pragma once

#include <QString>
#include <QStringList>

// The files of one SQLite database on disk: the main file and the journal files beside it. Plain file work,
// run on the database's worker thread.
namespace DbFiles {

// The endings of SQLite's side files, in the order they are removed after the main file.
const QStringList& sideEndings();

// db.broken.sqlite beside the database file.
QString brokenCopyPath(const QString& file);

// Where a copy of `file` goes: db.broken.sqlite, unless that holds an earlier copy and `file` is smaller or no SQLite
// database; then the first free db.broken-<n>.sqlite (n from 2), so a good copy is never replaced by a worse one.
QString copyPathFor(const QString& file);

// Whether the file starts with SQLite's header.
bool looksLikeDatabase(const QString& file);

// Copies `from` to `to` through a temporary file, readable by the owner only, and answers true only when the copy
// is whole and synced to the disk; on failure gives the reason and leaves `to` as it was.
bool copyPrivately(const QString& from, const QString& to, QString* reason = nullptr);

// Copies the database file and each of its side files to the copy's name followed by the same ending, replacing
// an earlier copy; a side file that is not there removes the earlier copy's one, so the copy never pairs with a
// stale journal. Throws DbCopyFailedException when a file could not be copied whole (a full disk): the caller
// then must not delete anything. A missing database file copies nothing.
void copyAside(const QString& file, const QString& copy);

// Removes the database file, then its side files; throws std::runtime_error when one cannot be removed.
void remove(const QString& file);

// Puts the finished database `built` (closed, with no journal) in the place of `file`: removes the side files of
// `file`, syncs `built`, renames it over `file` and syncs the folder. Throws std::runtime_error when a step fails;
// `file` is then either the old one or the new one, never a mix.
void putInPlace(const QString& built, const QString& file);

// Moves the copy and its side files to a name that no later wipe replaces ("db.broken-<time>.sqlite"), and
// answers that name; the copy's own name when there is nothing to move or the move fails.
QString keepCopy(const QString& copy, const QString& stamp);

} // namespace DbFiles
