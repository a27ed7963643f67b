/*
 * Maps a profile type to its stored name and back; the match is exact and case-sensitive, so
 * "Remote" or an empty text gives none.
 */
#include "features/profile/model/profile_type.h"

QString profileTypeName(ProfileType type) {
    return type == ProfileType::remote ? QStringLiteral("remote") : QStringLiteral("local");
}

std::optional<ProfileType> profileTypeFromName(const QString& name) {
    if (name == u"remote")
        return ProfileType::remote;
    if (name == u"local")
        return ProfileType::local;
    return std::nullopt;
}

QString toString(ProfileType type) {
    return QStringLiteral("ProfileType.") + profileTypeName(type);
}
