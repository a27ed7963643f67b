#pragma once

#include <QDebug>
#include <QMetaEnum>
#include <QString>

#include <concepts>
#include <type_traits>
#include <variant>

namespace platform {

// A short text of a value for debug names and state texts: its toString(), the text itself, a number, an enum's
// key, or what QDebug prints; "…" when the type offers none of these.
template <typename T>
QString debugText(const T& value) {
    if constexpr (requires {
                      { value.toString() } -> std::convertible_to<QString>;
                  }) {
        return value.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_arithmetic_v<T>) {
        return QString::number(value);
    } else if constexpr (std::is_enum_v<T>) {
        if constexpr (QtPrivate::IsQEnumHelper<T>::Value) {
            if (const char* key = QMetaEnum::fromType<T>().valueToKey(static_cast<int>(value)))
                return QString::fromLatin1(key);
        }
        return QString::number(static_cast<qint64>(value));
    } else if constexpr (std::is_same_v<T, std::monostate>) {
        return QString();
    } else if constexpr (std::convertible_to<const T&, QString>) {
        return QString(value);
    } else if constexpr (requires(QDebug debug) { debug << value; }) {
        QString text;
        QDebug(&text).nospace().noquote() << value;
        return text;
    } else {
        return QStringLiteral("…");
    }
}

} // namespace platform
