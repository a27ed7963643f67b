#pragma once

#include "features/profile/model/profile_failure.h"

#include <QString>

#include <expected>

// Profile files are text: read whole and strictly as UTF-8 (a file that is not is an invalid configuration, not a
// crash), and written atomically, readable by the owner only.
std::expected<QString, ProfileFailure> readProfileText(const QString& path);
// Throws std::runtime_error when the file cannot be written.
void writeProfileBytes(const QString& path, QByteArrayView bytes);
