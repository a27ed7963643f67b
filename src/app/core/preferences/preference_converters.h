#pragma once

#include "core/logger/log_category.h"
#include "core/logger/log_level.h"
#include "core/preferences/preference_enums.h"
#include "core/preferences/preferences_entry.h"

#include <QPointF>
#include <QSizeF>
#include <stdexcept>

// A stored text that names no value; the reader falls back to the default.
class UnknownStoredName : public std::invalid_argument {
public:
    explicit UnknownStoredName(const QString& name)
        : std::invalid_argument("no value is named [" + name.toStdString() + "]") {}
};

// An enum stored by its value name.
template <typename E> PreferenceConverters<E, QString> enumConverters(const QString& typeName) {
    return {
        .mapFrom = [](const QString& name) -> E {
            if (const auto value = enumByName<E>(name))
                return *value;
            throw UnknownStoredName(name);
        },
        .mapTo = [](const E& value) { return enumName(value); },
        .validator = {},
        .typeName = typeName,
    };
}

// An optional enum stored by its value name, "" for none.
template <typename E> PreferenceConverters<std::optional<E>, QString> optionalEnumConverters(const QString& typeName) {
    return {
        .mapFrom = [](const QString& name) -> std::optional<E> {
            if (name.isEmpty())
                return std::nullopt;
            if (const auto value = enumByName<E>(name))
                return value;
            throw UnknownStoredName(name);
        },
        .mapTo = [](const std::optional<E>& value) { return value ? enumName(*value) : QString(); },
        .validator = {},
        .typeName = typeName + QLatin1Char('?'),
    };
}

// A decimal number as stored in pairs: whole numbers keep one decimal place ("868.0").
QString storedDecimal(double value);

// "<a>,<b>" read back from its first two parts; throws when there are fewer or one is no number.
std::pair<double, double> parseStoredPair(const QString& text);

PreferenceConverters<QSizeF, QString> sizeConverters();
PreferenceConverters<std::optional<QPointF>, std::optional<QString>> positionConverters();
PreferenceConverters<LoggingLevel, QString> logLevelConverters();
// The log ring's capacity, clamped to 1...5000 both ways.
PreferenceConverters<int, int> logBufferSizeConverters();
PreferenceConverters<std::optional<LogCategory>, QString> logCategoryConverters();

using ProfilesSortOrder = std::pair<ProfilesSort, SortMode>;
PreferenceConverters<ProfilesSortOrder, QString> profilesSortConverters();
