#pragma once

#include <QString>

class Translations;

// The key the profile list is ordered by, and its direction.
enum class ProfilesSort { lastUpdate, name };
enum class SortMode { ascending, descending };

QString toString(ProfilesSort sort);
QString toString(SortMode mode);

// "Alphabetically" or "Recently updated".
QString present(ProfilesSort sort, const Translations& t);
// "A → Z" / "Z → A" for the name (the same in every language); newest or oldest first for the update time.
QString directionLabel(ProfilesSort sort, const Translations& t, SortMode mode);
