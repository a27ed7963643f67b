#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <expected>
#include <optional>

// The per-user folder that update downloads go to. It must be a real folder (not a link) owned by this user and
// reachable by nobody else; a folder of ours with wider rights is narrowed to 0700, anything else is refused, so
// no other local user can plant or swap a file between its check and its launch.
std::expected<QString, QString> preparePrivateFolder(const QString& path);

// Whether name is one plain file name (no folder part, not "." or "..", no control characters).
bool isPlainFileName(const QString& name);

// The SHA-256 of a file as 64 lower-case hexadecimal digits, read in blocks on a worker thread; none when it
// cannot be read or is not a regular file (a link in its place is not followed).
QCoro::Task<std::optional<QString>> sha256OfFile(QString path);
