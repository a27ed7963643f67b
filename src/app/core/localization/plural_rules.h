#pragma once

#include "core/localization/app_locale.h"
#include "core/localization/translation_values.h"

#include <optional>

enum class PluralCategory : quint8 { zero, one, two, few, many, other };

// The forms of one plural text; a missing form falls back to other.
struct PluralForms {
    std::optional<QString> zero;
    std::optional<QString> one;
    std::optional<QString> two;
    std::optional<QString> few;
    std::optional<QString> many;
    QString other;
};

// The cardinal category of count in the language of locale: German, Spanish, French, Italian, Russian and
// Ukrainian by their own rules, every other language by the English one. A count that is not a number is "other".
PluralCategory pluralCategory(AppLocale locale, const TextArg& count);

// The form for count. A given zero form always serves the count 0.
QString selectPlural(AppLocale locale, const TextArg& count, const PluralForms& forms);
