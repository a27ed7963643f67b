#pragma once

#include "core/preferences/preference_enums.h"

#include <QStringList>
#include <string_view>

// The faces of a closed enum beyond its name (EnumNames): its type name for text forms, its `key` and its core
// word, each a fixed table in declaration order.
template <typename E> struct EnumTypeName;
template <typename E> struct EnumKeys;
template <typename E> struct EnumWords;

// "<Type>.<name>", the text form logs use.
template <typename E> QString enumText(E value) {
    return QString::fromLatin1(EnumTypeName<E>::name) + QLatin1Char('.') + enumName(value);
}

template <typename E> QString enumKey(E value) {
    return QString::fromUtf8(EnumKeys<E>::keys[static_cast<std::size_t>(value)]);
}

// The value with exactly this key; none for any other text.
template <typename E> std::optional<E> enumByKey(const QString& key) {
    for (std::size_t i = 0; i < EnumKeys<E>::keys.size(); ++i) {
        if (key == QLatin1String(EnumKeys<E>::keys[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template <typename E> std::string_view coreWord(E value) {
    return EnumWords<E>::words[static_cast<std::size_t>(value)];
}

template <typename E> std::optional<E> enumByCoreWord(std::string_view word) {
    for (std::size_t i = 0; i < EnumWords<E>::words.size(); ++i) {
        if (word == EnumWords<E>::words[i])
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// The supported words joined by ", ", as reading errors list them.
template <typename E> std::string coreWordList() {
    // A word may be empty (the automatic domain strategy), so separators follow the position, not the text so far.
    std::string list;
    bool first = true;
    for (const auto word : EnumWords<E>::words) {
        if (!first)
            list += ", ";
        first = false;
        list += word;
    }
    return list;
}

template <typename E> QList<E> enumValues() {
    QList<E> values;
    for (std::size_t i = 0; i < EnumNames<E>::names.size(); ++i)
        values.append(static_cast<E>(i));
    return values;
}
