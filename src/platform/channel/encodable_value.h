#pragma once

#include <QByteArray>
#include <QString>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;

// A map with text keys that keeps insertion order (the wire form and debug text follow it). Lookups are linear:
// the maps crossing channels are small.
class EncodableMap {
public:
    using Entry = std::pair<QString, EncodableValue>;
    using const_iterator = std::vector<Entry>::const_iterator;

    EncodableMap() = default;
    // A repeated key keeps its first position and takes the last value.
    EncodableMap(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, else appends.
    void insert(QString key, EncodableValue value);
    bool remove(QStringView key);
    // The value under key, or nullptr.
    const EncodableValue* find(QStringView key) const;
    bool contains(QStringView key) const { return find(key) != nullptr; }
    // The value under key, or null when absent.
    const EncodableValue& value(QStringView key) const;

    qsizetype size() const;
    bool isEmpty() const;
    void reserve(qsizetype count);
    const_iterator begin() const;
    const_iterator end() const;

    // Same keys with equal values, in any order.
    friend bool operator==(const EncodableMap& a, const EncodableMap& b);

private:
    friend class StandardMessageCodec; // appends decoded entries whose keys it has already checked
    std::vector<Entry> entries_;
};

// One value of the standard message encoding. Integers are kept as int32 whenever the value fits and as int64
// otherwise, so equal numbers always have the same kind.
class EncodableValue {
public:
    enum class Kind { Null, Bool, Int32, Int64, Double, String, Bytes, List, Map };

    EncodableValue() = default;
    EncodableValue(std::nullptr_t) {}
    // Only a real bool becomes a bool: pointers and numbers must not slip in through conversions.
    template <typename B>
    requires std::same_as<B, bool> EncodableValue(B value)
        : data_(value) {}
    template <std::integral I>
    requires(!std::same_as<I, bool> && (std::is_signed_v<I> || sizeof(I) < sizeof(std::int64_t)))
        EncodableValue(I value)
        : data_(fromInteger(static_cast<std::int64_t>(value))) {}
    template <std::floating_point F>
    EncodableValue(F value)
        : data_(static_cast<double>(value)) {}
    EncodableValue(QString value)
        : data_(std::move(value)) {}
    EncodableValue(const char* utf8)
        : data_(QString::fromUtf8(utf8)) {}
    EncodableValue(const char16_t* utf16)
        : data_(QString::fromUtf16(utf16)) {}
    EncodableValue(QByteArray bytes)
        : data_(std::move(bytes)) {}
    EncodableValue(EncodableList list)
        : data_(std::move(list)) {}
    EncodableValue(EncodableMap map)
        : data_(std::move(map)) {}

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt32() const { return kind() == Kind::Int32; }
    bool isInt64() const { return kind() == Kind::Int64; }
    bool isInt() const { return isInt32() || isInt64(); }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isString() const { return kind() == Kind::String; }
    bool isBytes() const { return kind() == Kind::Bytes; }
    bool isList() const { return kind() == Kind::List; }
    bool isMap() const { return kind() == Kind::Map; }

    // Typed reads: the value when it has that kind, else false / 0 / empty. toInt64 reads either integer kind.
    bool toBool() const;
    std::int32_t toInt32() const;
    std::int64_t toInt64() const;
    double toDouble() const;
    QString toString() const;
    QByteArray toBytes() const;
    const EncodableList& toList() const;
    const EncodableMap& toMap() const;

    // A readable form for tests and debugging: null, true, 42, 1.5, "text", bytes(3:0a0b0c), [..], {"k": ..}.
    // It shows values verbatim, so it is never for logs of maps that may carry secrets.
    QString debugText() const;

    // Doubles compare numerically, except that NaN equals NaN (a value is equal to its own copy).
    friend bool operator==(const EncodableValue& a, const EncodableValue& b);

private:
    friend class StandardMessageCodec; // reads the held value without copying it
    using Data = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, QString, QByteArray,
                              EncodableList, EncodableMap>;
    static Data fromInteger(std::int64_t value);

    Data data_;
};

// Defined here because they need EncodableValue complete.
inline qsizetype EncodableMap::size() const {
    return static_cast<qsizetype>(entries_.size());
}
inline bool EncodableMap::isEmpty() const {
    return entries_.empty();
}
inline void EncodableMap::reserve(qsizetype count) {
    entries_.reserve(static_cast<std::size_t>(count));
}
inline EncodableMap::const_iterator EncodableMap::begin() const {
    return entries_.begin();
}
inline EncodableMap::const_iterator EncodableMap::end() const {
    return entries_.end();
}

std::ostream& operator<<(std::ostream& out, const EncodableValue& value);
std::ostream& operator<<(std::ostream& out, const EncodableMap& map);

} // namespace platform
