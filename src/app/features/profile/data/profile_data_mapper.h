#pragma once

#include "core/db/profile_entries.h"
#include "features/profile/model/profile_entity.h"

#include <optional>

// A stored row as a profile. An unreadable saved override or header text loses only that field (with a
// warning); it never makes the row unreadable.
class ProfileEntryMapper {
public:
    // Takes the row's texts over: a list's rows are handed in by move.
    static ProfileEntity toEntity(ProfileEntry row);
};

// A profile as the values to write: every column of its case for an insert, only the content-derived ones for
// an update (id, type, active, url and pinned stay as stored).
class ProfileEntityMapper {
public:
    static ProfileEntriesCompanion toInsertEntry(const ProfileEntity& profile);
    static ProfileEntriesCompanion toUpdateEntry(const ProfileEntity& profile);
};

// UserOverride::fromStr, or none with the warning "a profile's saved choices can not be read, left out".
std::optional<UserOverride> decodeUserOverride(const std::optional<QByteArray>& text);
// The JSON object of a stored header text; none for no text or another JSON value, none with the warning "a
// profile's saved headers can not be read, left out" for text that is not JSON.
std::optional<PopulatedHeaders> decodeProfileHeaders(const std::optional<QByteArray>& text);
