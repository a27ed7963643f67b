#pragma once

#include "core/preferences/key_value_store.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <optional>

// How a stored type P travels to and from the store. Lists of texts are kept as one text joined with ";" (the
// empty text is the empty list) unless an item holds ";"; an optional P with no value removes the key.
template <typename P> struct StoredForm;

template <typename P>
requires(std::is_same_v<P, QString> || std::is_same_v<P, bool> || std::is_same_v<P, double>) struct StoredForm<P> {
    static std::optional<StoredValue> toStored(const P& value) { return StoredValue(value); }
    static std::optional<P> read(const KeyValueStore& store, const QString& key) { return store.getAs<P>(key); }
};

template <typename P>
requires(std::is_same_v<P, int> || std::is_same_v<P, qint64>) struct StoredForm<P> {
    static std::optional<StoredValue> toStored(const P& value) { return StoredValue(static_cast<qint64>(value)); }
    static std::optional<P> read(const KeyValueStore& store, const QString& key) {
        const auto value = store.getAs<qint64>(key);
        if (!value)
            return std::nullopt;
        if constexpr (std::is_same_v<P, int>) {
            if (*value < INT_MIN || *value > INT_MAX)
                throw StoredKindError(key);
        }
        return static_cast<P>(*value);
    }
};

// A list whose items hold ";" (or whose text would start with "[") is kept as a JSON array of texts instead, so
// every item reads back whole; every other list keeps the joined form older versions read.
template <> struct StoredForm<QStringList> {
    static std::optional<StoredValue> toStored(const QStringList& value) {
        const QString joined = value.join(QLatin1Char(';'));
        const bool ambiguous = joined.startsWith(QLatin1Char('[')) ||
                               std::any_of(value.cbegin(), value.cend(),
                                           [](const QString& item) { return item.contains(QLatin1Char(';')); });
        if (!ambiguous)
            return StoredValue(joined);
        return StoredValue(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
    }
    static std::optional<QStringList> read(const KeyValueStore& store, const QString& key) {
        const auto text = store.getAs<QString>(key);
        if (!text)
            return std::nullopt;
        // The empty list is stored as the empty text; splitting that would give one empty item.
        if (text->isEmpty())
            return QStringList();
        if (text->startsWith(QLatin1Char('['))) {
            if (auto items = textsOfArray(*text))
                return items;
        }
        return text->split(QLatin1Char(';'));
    }

private:
    // The texts of a JSON array that holds texts only; none for anything else.
    static std::optional<QStringList> textsOfArray(const QString& text) {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        if (!document.isArray())
            return std::nullopt;
        QStringList items;
        for (const QJsonValue& item : document.array()) {
            if (!item.isString())
                return std::nullopt;
            items.append(item.toString());
        }
        return items;
    }
};

template <typename P> struct StoredForm<std::optional<P>> {
    static std::optional<StoredValue> toStored(const std::optional<P>& value) {
        return value ? StoredForm<P>::toStored(*value) : std::nullopt;
    }
    // Absent reads as none at the outer level, so a present value is always wrapped.
    static std::optional<std::optional<P>> read(const KeyValueStore& store, const QString& key) {
        auto value = StoredForm<P>::read(store, key);
        if (!value)
            return std::nullopt;
        return std::optional<P>(std::move(*value));
    }
};

// The type's name in log lines.
template <typename T> QString preferenceTypeName() {
    if constexpr (std::is_same_v<T, bool>)
        return QStringLiteral("bool");
    else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, qint64>)
        return QStringLiteral("int");
    else if constexpr (std::is_same_v<T, double>)
        return QStringLiteral("double");
    else if constexpr (std::is_same_v<T, QString>)
        return QStringLiteral("String");
    else if constexpr (std::is_same_v<T, QStringList>)
        return QStringLiteral("List<String>");
    else
        return QString();
}
