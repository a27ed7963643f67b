#pragma once

#include "core/model/optional_range.h"
#include "singbox/model/enum_faces.h"

#include <QDateTime>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <stdexcept>

using OrderedJson = nlohmann::ordered_json;

// A value of the option JSON that does not read: wrong kind, missing, or a word no table knows.
class OptionJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Readers of one key of an option record. Required readers fail when the key is absent or null; optional readers
// give the fallback then, and fail on a present value of the wrong kind.
namespace optionjson {

// The member, or null when absent.
const OrderedJson& member(const OrderedJson& object, const char* key);

QString requireText(const OrderedJson& object, const char* key);
bool requireBool(const OrderedJson& object, const char* key);
// Any JSON number, truncated toward zero.
qint64 requireInt(const OrderedJson& object, const char* key);
const OrderedJson& requireObject(const OrderedJson& object, const char* key);
OptionalRange requireRange(const OrderedJson& object, const char* key);

QString optionalText(const OrderedJson& object, const char* key, const QString& fallback);
std::optional<QString> nullableText(const OrderedJson& object, const char* key);
bool optionalBool(const OrderedJson& object, const char* key, bool fallback);
qint64 optionalInt(const OrderedJson& object, const char* key, qint64 fallback);
QStringList optionalTextList(const OrderedJson& object, const char* key);
QList<qint64> optionalIntList(const OrderedJson& object, const char* key);
std::optional<QDateTime> nullableInstant(const OrderedJson& object, const char* key);

OrderedJson textOrNull(const std::optional<QString>& text);
OrderedJson textList(const QStringList& list);
// ISO 8601 in UTC with milliseconds and a trailing Z.
QString instantText(const QDateTime& instant);

[[noreturn]] void failEnum(const OrderedJson& value, const std::string& supported);

// An enum by its core word; absent or null fails with the list of supported words.
template <typename E> E requireEnum(const OrderedJson& object, const char* key) {
    const auto& value = member(object, key);
    if (value.is_null())
        throw OptionJsonError("A value must be provided. Supported values: " + coreWordList<E>());
    if (value.is_string()) {
        if (const auto found = enumByCoreWord<E>(value.get_ref<const std::string&>()))
            return *found;
    }
    failEnum(value, coreWordList<E>());
}

// An enum by its core word; only absent or null give the fallback, an unknown word fails.
template <typename E> E optionalEnum(const OrderedJson& object, const char* key, E fallback) {
    if (member(object, key).is_null())
        return fallback;
    return requireEnum<E>(object, key);
}

template <typename E> std::optional<E> nullableEnum(const OrderedJson& object, const char* key) {
    if (member(object, key).is_null())
        return std::nullopt;
    return requireEnum<E>(object, key);
}

template <typename E> OrderedJson word(E value) {
    return OrderedJson(std::string(coreWord(value)));
}

inline OrderedJson text(const QString& value) {
    return OrderedJson(value.toStdString());
}

// A nested record, or null.
template <typename R> OrderedJson recordOrNull(const std::optional<R>& record) {
    return record ? record->toJson() : OrderedJson(nullptr);
}

template <typename R> std::optional<R> nullableRecord(const OrderedJson& object, const char* key) {
    const auto& value = member(object, key);
    if (value.is_null())
        return std::nullopt;
    return R::fromJson(value);
}

// Objects compared by their members whatever their order; arrays in order.
bool deepEqualUnordered(const OrderedJson& a, const OrderedJson& b);

} // namespace optionjson
