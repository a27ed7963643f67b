#pragma once

#include "core/preferences/preference_converters.h"
#include "core/model/optional_range.h"
#include "singbox/model/enum_faces.h"

#include <chrono>

// How the core options are kept in the preferences store.

// An enum stored by its key; any other text reads as the default.
template <typename E> PreferenceConverters<E, QString> keyConverters(const QString& typeName) {
    return {
        .mapFrom = [](const QString& key) -> E {
            if (const auto value = enumByKey<E>(key))
                return *value;
            throw UnknownStoredName(key);
        },
        .mapTo = [](const E& value) { return enumKey(value); },
        .validator = {},
        .typeName = typeName,
    };
}

// An enum stored by its name that reads anything else as `fallback` without complaint.
template <typename E> PreferenceConverters<E, QString> namedOrConverters(const QString& typeName, E fallback) {
    return {
        .mapFrom = [fallback](const QString& name) { return enumByName<E>(name).value_or(fallback); },
        .mapTo = [](const E& value) { return enumName(value); },
        .validator = {},
        .typeName = typeName,
    };
}

// A range text; the empty text is the empty range only when allowEmpty.
PreferenceConverters<OptionalRange, QString> rangeConverters(bool allowEmpty);

// A duration kept as whole seconds.
PreferenceConverters<std::chrono::microseconds, qint64> secondsConverters();

// A port: 1 to 65535 written without leading zeros.
PreferenceConverters<qint64, qint64> portConverters();

// Text that must not be blank; with url, it must also pass the URL check.
PreferenceConverters<QString, QString> nonBlankConverters(bool url = false);

// A WARP tuning record kept as compact JSON text; anything unreadable gives the default record.
template <typename R> PreferenceConverters<R, QString> jsonRecordConverters(const QString& typeName);
