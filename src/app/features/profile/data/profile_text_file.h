#pragma once

#include "features/profile/model/profile_failure.h"

#include <QString>

#include <expected>

// Profile files are text: read whole and strictly as UTF-8 (a file that is not is an invalid configuration, not a
// crash), and written atomically, readable by the owner only.
std::expected<QString, ProfileFailure> readProfileText(const QString& path);
// The text trimmed and, when the whole of it is Base64 of UTF-8 text, decoded (safeDecodeBase64 of the text). A
// subscription of megabytes is decoded from the file's bytes and never held as UTF-16 text beside them.
std::expected<QString, ProfileFailure> readProfileTextDecoded(const QString& path);
// Throws std::runtime_error when the file cannot be written.
void writeProfileBytes(const QString& path, QByteArrayView bytes);
