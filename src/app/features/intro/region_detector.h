#pragma once

#include "core/localization/app_locale.h"
#include "core/preferences/preference_enums.h"

#include <QString>

#include <optional>

// A region with the interface language that goes with it.
struct RegionLocale {
    Region region = Region::other;
    AppLocale locale = AppLocale::en;
    bool operator==(const RegionLocale&) const = default;
};

// The language and two-letter country of a platform locale name ("zh-Hans-CN" → zh, CN; "en" → en, none).
struct LocaleParts {
    QString language = QStringLiteral("en");
    std::optional<QString> country;
};
LocaleParts parseLocale(const QString& localeName);

// Guesses the user's country from the computer's clock and locale: "IR", "AF", "TR", "CN", "RU", "BR" or "US".
// Pure: the offset from UTC in minutes, the time zone's names (tried in order: its id, then its abbreviation) and
// the platform's locale name.
QString detectCountry(int offsetMinutes, const QStringList& zoneNames, const QString& localeName);

// detectCountry over this computer: QDateTime's offset, QTimeZone::systemTimeZoneId() and its abbreviation, and
// QLocale::system().
QString detectCountryHere();

// The region and language of a country code (any case); unknown codes give other and English.
RegionLocale regionLocaleOf(const QString& countryCode);

// The region that goes with a chosen language, given the current one; none keeps the region.
std::optional<Region> regionForLocale(AppLocale locale, Region current);
