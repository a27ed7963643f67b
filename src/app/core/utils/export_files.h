#pragma once

#include <QByteArray>
#include <QString>

// Files the user exports and imports (settings, route rules, app lists).
namespace export_files {

// The extension as the file name shows it: from its last dot (".json"); empty for a name that only starts with one.
QString extensionOf(const QString& path);
// The path with `extension` (".json") added unless it already ends in it (in any case): the platform's save dialog
// does not add the chosen filter's extension.
QString withExtension(const QString& path, const QString& extension);
// Writes the whole file at once (temporary file and rename), creating its folder when missing. ownerOnly: readable by
// the user alone from the first byte. Throws std::runtime_error.
void write(const QString& path, const QByteArray& bytes, bool ownerOnly);
// Copies `from` to `to` in pieces through a temporary file beside `to`, owner-only: the target is whole or as it was. Throws
// std::runtime_error. Blocking: callers keep it off the GUI thread.
void copy(const QString& from, const QString& to);
// The file as UTF-8 text; throws std::runtime_error when it is larger than maxBytes, unreadable or no UTF-8.
QString readUtf8(const QString& path, qsizetype maxBytes);

} // namespace export_files
