/*
 * Implements the value tree that channel messages are made of, and its debug text. A value holds
 * one variant alternative, and typed reads test for that alternative and fall back to a default
 * instead of throwing or converting. Maps are vectors of entries searched from the front, with
 * insert keeping keys unique, which map equality relies on. Equality and debug text both recurse
 * through nested lists and maps.
 */
#include "channel/encodable_value.h"

#include <QLocale>

#include <cmath>
#include <limits>
#include <ostream>

namespace platform {

namespace {

// Shared fallbacks for the functions that return references, which need an object that outlives
// the call.
const EncodableValue kNull;
const EncodableList kEmptyList;
const EncodableMap kEmptyMap;

// Long byte blocks are cut in the debug text; their size is always shown in full.
constexpr qsizetype kDebugBytesShown = 32;

QString quoted(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\t':
            out += u"\\t";
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// NaN and infinity are handled first, since the suffix step below would turn them into "nan.0" and
// "inf.0". A number in exponent form, such as 1e+30, is already distinct from an integer and gets
// no suffix.
QString doubleText(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Keep doubles visibly apart from integers: 2.0, not 2.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += u".0";
    return text;
}

} // namespace

// Goes through insert so that repeated keys collapse: a=1, b=2, a=3 becomes a=3, b=2.
EncodableMap::EncodableMap(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    for (const Entry& entry : entries)
        insert(entry.first, entry.second);
}

void EncodableMap::insert(QString key, EncodableValue value) {
    for (Entry& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

bool EncodableMap::remove(QStringView key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

// The pointer refers into the entry vector, so adding or removing entries can invalidate it.
const EncodableValue* EncodableMap::find(QStringView key) const {
    for (const Entry& entry : entries_) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

// An absent key and a key holding null give the same answer here; use find or contains to tell
// them apart.
const EncodableValue& EncodableMap::value(QStringView key) const {
    const EncodableValue* found = find(key);
    return found ? *found : kNull;
}

bool operator==(const EncodableMap& a, const EncodableMap& b) {
    if (a.entries_.size() != b.entries_.size())
        return false;
    // Entries in the same order are settled in one pass; otherwise each key is looked up, which
    // takes quadratic time.
    if (a.entries_ == b.entries_)
        return true;
    // Keys are unique, so equal sizes and every key of a found equal in b means the same map.
    for (const auto& [key, value] : a.entries_) {
        const EncodableValue* other = b.find(key);
        if (!other || !(*other == value))
            return false;
    }
    return true;
}

// The cast picks the variant alternative: 2147483647 is stored as int32, 2147483648 as int64.
// Without it, every integer would be stored as int64.
EncodableValue::Data EncodableValue::fromInteger(std::int64_t value) {
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(value);
    return value;
}

bool EncodableValue::toBool() const {
    const bool* value = std::get_if<bool>(&data_);
    return value && *value;
}

// An int64 is not narrowed: a value holding 2147483648 reads as 0 here.
std::int32_t EncodableValue::toInt32() const {
    const std::int32_t* value = std::get_if<std::int32_t>(&data_);
    return value ? *value : 0;
}

std::int64_t EncodableValue::toInt64() const {
    if (const std::int64_t* value = std::get_if<std::int64_t>(&data_))
        return *value;
    // Covers int32 values, and gives 0 for kinds that are not integers.
    return toInt32();
}

// Integers are not converted: a value holding 3 reads as 0.0.
double EncodableValue::toDouble() const {
    const double* value = std::get_if<double>(&data_);
    return value ? *value : 0.0;
}

QString EncodableValue::toString() const {
    const QString* value = std::get_if<QString>(&data_);
    return value ? *value : QString();
}

QByteArray EncodableValue::toBytes() const {
    const QByteArray* value = std::get_if<QByteArray>(&data_);
    return value ? *value : QByteArray();
}

// The reference points into this value when it holds a list, so it must not outlive the value or a
// change to it.
const EncodableList& EncodableValue::toList() const {
    const EncodableList* value = std::get_if<EncodableList>(&data_);
    return value ? *value : kEmptyList;
}

const EncodableMap& EncodableValue::toMap() const {
    const EncodableMap* value = std::get_if<EncodableMap>(&data_);
    return value ? *value : kEmptyMap;
}

QString EncodableValue::debugText() const {
    // kind() is the variant index cast to the enum, so the enumerators and the alternatives of
    // Data must stay in the same order.
    switch (kind()) {
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Bool:
        return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int32:
    case Kind::Int64:
        return QString::number(toInt64());
    case Kind::Double:
        return doubleText(toDouble());
    case Kind::String:
        return quoted(toString());
    case Kind::Bytes: {
        const QByteArray bytes = toBytes();
        // The size is capped first because first() must not be asked for more bytes than there
        // are. Forty bytes give "bytes(40:", 64 hex digits, then "...)".
        QString text = QStringLiteral("bytes(%1:").arg(bytes.size()) +
                       QString::fromLatin1(bytes.first(std::min(bytes.size(), kDebugBytesShown)).toHex());
        if (bytes.size() > kDebugBytesShown)
            text += u"...";
        return text + u')';
    }
    case Kind::List: {
        QString text = QStringLiteral("[");
        bool first = true;
        for (const EncodableValue& item : toList()) {
            if (!first)
                text += u", ";
            first = false;
            text += item.debugText();
        }
        return text + u']';
    }
    case Kind::Map: {
        QString text = QStringLiteral("{");
        bool first = true;
        for (const auto& [key, item] : toMap()) {
            if (!first)
                text += u", ";
            first = false;
            text += quoted(key) + u": " + item.debugText();
        }
        return text + u'}';
    }
    }
    // Reached only when kind() matches no case, as for a variant left without a value by an
    // exception.
    return {};
}

// Different kinds are unequal, so int32 3 differs from double 3.0. Lists and maps compare their
// items through this operator, so the NaN rule holds at any depth.
bool operator==(const EncodableValue& a, const EncodableValue& b) {
    if (a.isDouble() && b.isDouble()) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return a.data_ == b.data_;
}

std::ostream& operator<<(std::ostream& out, const EncodableValue& value) {
    return out << value.debugText().toStdString();
}

// Wraps a copy of the map in a value so that both operators print through debugText.
std::ostream& operator<<(std::ostream& out, const EncodableMap& map) {
    return out << EncodableValue(map);
}

} // namespace platform
