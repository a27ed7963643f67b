#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// A column of a write value: absent (left untouched by an update, default or NULL on insert) or a value. For
// a nullable column the value itself is optional: Value<std::optional<QString>>{std::nullopt} writes NULL.
template <typename T>
using Value = std::optional<T>;

namespace dbtext {

QString of(const QString& value);
QString of(bool value);
QString of(std::int64_t value);
QString of(const QDateTime& value);
QString of(std::chrono::microseconds value);
template <typename T>
QString of(const std::optional<T>& value) {
    return value ? of(*value) : QStringLiteral("null");
}
// "Value(x)" or "Value.absent()", the text of a write value's column.
template <typename T>
QString ofValue(const Value<T>& value) {
    return value ? QStringLiteral("Value(") + of(*value) + u')' : QStringLiteral("Value.absent()");
}

} // namespace dbtext

namespace dbhash {

inline void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
std::size_t of(const QString& value);
std::size_t of(const QDateTime& value);
template <typename T>
std::size_t of(const T& value)
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
{
    return std::hash<T>{}(value);
}
inline std::size_t of(std::chrono::microseconds value) {
    return std::hash<std::int64_t>{}(value.count());
}
template <typename T>
std::size_t of(const std::optional<T>& value) {
    return value ? of(*value) : 0x5bd1e995U;
}

} // namespace dbhash
