#pragma once

#include <QString>

#include <optional>
#include <span>
#include <utility>

// Regions of proxies: the region of a tag from its flag emoji, the flag of a region code and the English names.

// The two letters of the first pair of regional indicator symbols in the text.
std::optional<QString> countryOf(const QString& text);
// The flag emoji of a two-letter code ("DE" gives the German flag).
QString flagOf(const QString& code);

struct CountryName {
    const char* code;
    const char* name;
};
// Upper-case ISO 3166-1 alpha-2 codes and their short English names, in the order of the names.
std::span<const CountryName> countryNames();
// The name of an upper-case code; none when the table has no row.
std::optional<QString> countryName(const QString& code);
