#pragma once

#include <QString>

#include <expected>

namespace host {

// A small text file of the service, read with care: a regular file (never through a symbolic link, never a
// pipe or device), at most maxBytes, valid UTF-8, trimmed of white space and line ends. The error says why not.
std::expected<QString, QString> readServiceText(const QString& path, qint64 maxBytes = 4096);

// The trimmed control secret, or why it is unusable (also when shorter than kMinimumSecretLength).
std::expected<QString, QString> readControlSecret(const QString& path);

} // namespace host
