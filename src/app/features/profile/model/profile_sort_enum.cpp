/*
 * Turns the two sort enums into text: fixed identifiers through toString, translated captions
 * through present and directionLabel. Each function tests for one enumerator and treats whatever
 * is left as the other.
 */
#include "features/profile/model/profile_sort_enum.h"

#include "gen/translations.h"

QString toString(ProfilesSort sort) {
    return sort == ProfilesSort::name ? QStringLiteral("ProfilesSort.name") : QStringLiteral("ProfilesSort.lastUpdate");
}

QString toString(SortMode mode) {
    return mode == SortMode::ascending ? QStringLiteral("SortMode.ascending") : QStringLiteral("SortMode.descending");
}

QString present(ProfilesSort sort, const Translations& t) {
    const auto& texts = t.dialogs().sortProfiles().sort();
    return sort == ProfilesSort::name ? texts.name() : texts.lastUpdate();
}

QString directionLabel(ProfilesSort sort, const Translations& t, SortMode mode) {
    // Returns before any translation is looked up: the letters need none, the update time does.
    if (sort == ProfilesSort::name)
        return mode == SortMode::ascending ? QStringLiteral("A → Z") : QStringLiteral("Z → A");
    const auto& texts = t.dialogs().sortProfiles().direction();
    return mode == SortMode::descending ? texts.newestFirst() : texts.oldestFirst();
}
