#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The file work of the profile store, done off the GUI thread. Each task throws what the work threw.
namespace ProfileFiles {

// Creates the folder and its parents when missing.
QCoro::Task<void> ensureDirectory(QString path);
// Writes the text as UTF-8 through a temporary file beside it; the file is readable by its owner only.
QCoro::Task<void> writeText(QString path, QString content);
// The whole file as text (malformed UTF-8 becomes U+FFFD); throws when it is missing or unreadable.
QCoro::Task<QString> readText(QString path);
// Removes the file; a file that is not there counts as removed. Throws when it is there and stays.
QCoro::Task<void> remove(QString path);

// When this run started (when the program loaded): files older than that belong to no operation of this run.
QDateTime runStarted();

// Removes what interrupted operations left in the profile folder: every temporary file ("<id>.tmp.json") and every
// profile file whose id is not in `storedIds` and that was written at or after `orphansSince` (none keeps every such
// file), each only when last written before `olderThan`. Answers the names of the removed files.
QCoro::Task<QStringList> sweep(QString directory, QSet<QString> storedIds, QDateTime olderThan,
                               std::optional<QDateTime> orphansSince);

} // namespace ProfileFiles
