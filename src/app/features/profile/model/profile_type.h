#pragma once

#include <QString>

#include <optional>

// Whether a profile is downloaded from a link (remote) or was given as content (local); stored by name.
enum class ProfileType { remote, local };

QString profileTypeName(ProfileType type);
std::optional<ProfileType> profileTypeFromName(const QString& name);
// "ProfileType.remote"
QString toString(ProfileType type);
