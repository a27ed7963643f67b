/*
 * Reads typed values out of one JSON object and writes some of them back, turning bad input into
 * OptionJsonError. Each reader goes through member(), which makes an absent key look like a null
 * one. Required readers then reject null and check the kind, while optional and nullable readers
 * handle null first and pass the rest to the required reader or make the same checks themselves.
 * The file also has the comparison that ignores the order of object members.
 */
#include "singbox/model/option_json.h"

#include <QRegularExpression>
#include <cmath>

namespace optionjson {

namespace {

// member() returns a reference, so an absent key needs a null that outlives the call. This one
// static value serves them all.
const OrderedJson& nullValue() {
    static const OrderedJson value(nullptr);
    return value;
}

// For a number under "region" where text is expected, the message reads: type 'number' is not a
// subtype of type 'String' in type cast (key "region").
[[noreturn]] void failKind(const char* key, const char* expected, const OrderedJson& value) {
    throw OptionJsonError(std::string("type '") + value.type_name() + "' is not a subtype of type '" + expected +
                          "' in type cast (key \"" + key + "\")");
}

// Reports 'null' both for an absent key and for an explicit null, since member() has already
// merged the two.
[[noreturn]] void failMissing(const char* key, const char* expected) {
    throw OptionJsonError(std::string("type 'null' is not a subtype of type '") + expected + "' in type cast (key \"" +
                          key + "\")");
}

qint64 truncated(const OrderedJson& value, const char* key) {
    // Integers skip the double path, because a double cannot hold each integer above 2^53 exactly.
    // is_number_integer is true for unsigned values too, hence the second test.
    if (value.is_number_integer())
        return value.is_number_unsigned() ? static_cast<qint64>(value.get<std::uint64_t>()) : value.get<qint64>();
    const double number = value.get<double>();
    // Converting a double that does not fit is undefined behaviour in C++. The limit lies just
    // under 2^63, about 9.223e18, so what passes fits in qint64. NaN and infinity are caught by
    // isfinite.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        throw OptionJsonError(std::string("Unsupported operation: Infinity or NaN toInt (key \"") + key + "\")");
    return static_cast<qint64>(std::trunc(number));
}

} // namespace

// The result refers into the given object or to the shared null, so the object must outlive it.
const OrderedJson& member(const OrderedJson& object, const char* key) {
    if (!object.is_object())
        throw OptionJsonError(std::string("type '") + object.type_name() +
                              "' is not a subtype of type 'Map<String, dynamic>' in type cast");
    const auto found = object.find(key);
    return found == object.end() ? nullValue() : *found;
}

QString requireText(const OrderedJson& object, const char* key) {
    const auto& value = member(object, key);
    // Tested before the kind, so that a missing value gets its own message.
    if (value.is_null())
        failMissing(key, "String");
    if (!value.is_string())
        failKind(key, "String", value);
    return QString::fromStdString(value.get_ref<const std::string&>());
}

bool requireBool(const OrderedJson& object, const char* key) {
    const auto& value = member(object, key);
    if (value.is_null())
        failMissing(key, "bool");
    if (!value.is_boolean())
        failKind(key, "bool", value);
    return value.get<bool>();
}

qint64 requireInt(const OrderedJson& object, const char* key) {
    const auto& value = member(object, key);
    if (value.is_null())
        failMissing(key, "num");
    if (!value.is_number())
        failKind(key, "num", value);
    return truncated(value, key);
}

// Hands out a reference into the parent and copies nothing. It is valid only while the parent
// lives unchanged.
const OrderedJson& requireObject(const OrderedJson& object, const char* key) {
    const auto& value = member(object, key);
    if (value.is_null())
        failMissing(key, "Map<String, dynamic>");
    if (!value.is_object())
        failKind(key, "Map<String, dynamic>", value);
    return value;
}

// An absent or non-text value fails in requireText, before any range is parsed.
OptionalRange requireRange(const OrderedJson& object, const char* key) {
    return OptionalRange::parse(requireText(object, key), true);
}

// The fallback stands in for absent or null only. A present number still throws, because
// requireText checks the kind.
QString optionalText(const OrderedJson& object, const char* key, const QString& fallback) {
    return member(object, key).is_null() ? fallback : requireText(object, key);
}

std::optional<QString> nullableText(const OrderedJson& object, const char* key) {
    if (member(object, key).is_null())
        return std::nullopt;
    return requireText(object, key);
}

bool optionalBool(const OrderedJson& object, const char* key, bool fallback) {
    return member(object, key).is_null() ? fallback : requireBool(object, key);
}

qint64 optionalInt(const OrderedJson& object, const char* key, qint64 fallback) {
    return member(object, key).is_null() ? fallback : requireInt(object, key);
}

// Null gives an empty list. One item that is not text, a null item included, fails the whole list,
// and the error names the key, not the position.
QStringList optionalTextList(const OrderedJson& object, const char* key) {
    const auto& value = member(object, key);
    if (value.is_null())
        return {};
    if (!value.is_array())
        failKind(key, "List<dynamic>", value);
    QStringList list;
    list.reserve(static_cast<qsizetype>(value.size()));
    for (const auto& item : value) {
        if (!item.is_string())
            failKind(key, "String", item);
        list.append(QString::fromStdString(item.get_ref<const std::string&>()));
    }
    return list;
}

QList<qint64> optionalIntList(const OrderedJson& object, const char* key) {
    const auto& value = member(object, key);
    if (value.is_null())
        return {};
    if (!value.is_array())
        failKind(key, "List<dynamic>", value);
    QList<qint64> list;
    for (const auto& item : value) {
        if (!item.is_number())
            failKind(key, "num", item);
        // Items follow the same cutting rule as single integers, so [1, 2.9] becomes 1 and 2.
        list.append(truncated(item, key));
    }
    return list;
}

std::optional<QDateTime> nullableInstant(const OrderedJson& object, const char* key) {
    if (member(object, key).is_null())
        return std::nullopt;
    QString text = requireText(object, key);
    // Qt reads at most milliseconds; finer digits are dropped.
    static const QRegularExpression finer(QStringLiteral("(\\.\\d{3})\\d+"));
    // The pattern needs at least four fraction digits: "05.123456Z" becomes "05.123Z", while
    // "05.12Z" stays as it is.
    text.replace(finer, QStringLiteral("\\1"));
    const QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The message shows the text after the cut, which can be shorter than the input.
    if (!instant.isValid())
        throw OptionJsonError("FormatException: Invalid date format " + text.toStdString());
    return instant;
}

OrderedJson textOrNull(const std::optional<QString>& value) {
    return value ? text(*value) : OrderedJson(nullptr);
}

OrderedJson textList(const QStringList& list) {
    auto array = OrderedJson::array();
    for (const auto& item : list)
        array.push_back(item.toStdString());
    return array;
}

// Writes three fraction digits, so nullableInstant reads the result back without cutting anything.
QString instantText(const QDateTime& instant) {
    return instant.toUTC().toString(Qt::ISODateWithMs);
}

void failEnum(const OrderedJson& value, const std::string& supported) {
    // Text is shown without its JSON quotes; other kinds are shown as their JSON form.
    const std::string shown = value.is_string() ? value.get_ref<const std::string&>() : value.dump();
    throw OptionJsonError("`" + shown + "` is not one of the supported values: " + supported);
}

// Needed because ordered_json keeps members in insertion order and its own == compares them in
// that order. Here {"a":1,"b":2} equals {"b":2,"a":1}, at any depth.
bool deepEqualUnordered(const OrderedJson& a, const OrderedJson& b) {
    if (a.is_object() && b.is_object()) {
        // The loop only looks up keys of a in b, so without this test extra members of b would go
        // unnoticed.
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !deepEqualUnordered(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        // Position counts in arrays: [1,2] and [2,1] differ.
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!deepEqualUnordered(a[i], b[i]))
                return false;
        }
        return true;
    }
    // Handles plain values and pairs of different kinds. An integer and a float of equal value
    // compare equal, as the library defines it.
    return a == b;
}

} // namespace optionjson
