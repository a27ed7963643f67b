#pragma once

#include "channel/encodable_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>

namespace platform {

// Why bytes could not be decoded, and at which byte offset.
struct DecodeError {
    enum class Reason {
        Truncated,         // the input ends inside a value
        UnknownType,       // a type byte this encoding does not define
        LengthTooLarge,    // a size claims more bytes or elements than the input still holds
        TrailingBytes,     // bytes left over after the value
        TooDeep,           // lists and maps nested deeper than kMaxDepth
        InvalidUtf8,       // a string that is not valid UTF-8
        MapKeyNotString,   // a map key of another kind than string
        DuplicateMapKey,   // the same key twice in one map
        MalformedEnvelope, // a method call or reply that does not have the expected shape
    };

    Reason reason = Reason::Truncated;
    qsizetype offset = 0;

    // A fixed English text, e.g. "truncated input at byte 7".
    QString message() const;
    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

// The standard message encoding: one type byte per value, little-endian numbers, compact sizes
// (docs/channel-encoding.md describes it byte by byte).
class StandardMessageCodec {
public:
    // Lists and maps nested deeper than this are refused when decoding.
    static constexpr int kMaxDepth = 64;

    static QByteArray encode(const EncodableValue& value);
    // Exactly one value that spans all of bytes.
    static std::expected<EncodableValue, DecodeError> decode(QByteArrayView bytes);

    // Building blocks for formats made of several values in a row (method calls and replies).
    static void writeValue(QByteArray& out, const EncodableValue& value);
    // Reads one value starting at offset and moves offset past it.
    static std::expected<EncodableValue, DecodeError> readValue(QByteArrayView bytes, qsizetype& offset);

private:
    class Reader;
    // Appends a decoded entry whose key is already known to be new, skipping the map's own linear check.
    static void appendEntry(EncodableMap& map, QString key, EncodableValue value);
};

} // namespace platform
