/*
 * Translates EncodableValue trees to and from a compact byte format: a type byte, then a size
 * where the type needs one, then the content in little-endian order. Writing recurses through
 * writeValue and appends to a single output array. Reading goes through a Reader that moves one
 * offset across the input, checks each read against the bytes left and reports failures as a
 * reason with a position. Declared sizes and nesting depth are bounded while reading, because the
 * input may come from outside the process. A reader and a writer must agree on the type bytes and
 * size forms defined here.
 */
#include "channel/standard_message_codec.h"

#include <QSet>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <new>
#include <limits>
#include <stdexcept>

namespace platform {

namespace {

// These values are the wire format, used by both writeValue and Reader::value, so changing one
// breaks the exchange with any peer that keeps the old one. The numbering has gaps; a byte that is
// not listed is refused as UnknownType.
enum TypeByte : std::uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kBytes = 8,
    kList = 12,
    kMap = 13,
};

// Sizes below this fit in the type's size byte itself; 254 and 255 announce a 2- or 4-byte size.
constexpr std::uint8_t kSize16 = 254;
constexpr std::uint8_t kSize32 = 255;

// Most messages (state maps, method calls) fit without growing the output.
constexpr qsizetype kInitialCapacity = 512;

// Maps up to this size are checked for repeated keys by a linear scan, larger ones through a hash set.
constexpr qsizetype kLinearKeyCheckLimit = 32;

template <typename T> void appendLittleEndian(QByteArray& out, T value) {
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    out.append(raw, sizeof(T));
}

// Picks the shortest form. 253 is the single byte 253; 300 (0x012C) is 254, 0x2C, 0x01; 65536 is
// 255 followed by 0x00, 0x00, 0x01, 0x00. Throws when the size does not fit in 32 bits.
void writeSize(QByteArray& out, qsizetype size) {
    if (size < kSize16) {
        out.append(static_cast<char>(size));
    } else if (size <= std::numeric_limits<std::uint16_t>::max()) {
        out.append(static_cast<char>(kSize16));
        appendLittleEndian(out, static_cast<std::uint16_t>(size));
    } else if (static_cast<std::uint64_t>(size) <= std::numeric_limits<std::uint32_t>::max()) {
        out.append(static_cast<char>(kSize32));
        appendLittleEndian(out, static_cast<std::uint32_t>(size));
    } else {
        // Cutting the size would silently corrupt the message.
        throw std::length_error("value too large for the standard message encoding");
    }
}

void writeBlock(QByteArray& out, TypeByte type, QByteArrayView block) {
    out.append(static_cast<char>(type));
    writeSize(out, block.size());
    out.append(block);
}

// Stateless: a lone surrogate at the end of a string becomes U+FFFD like one anywhere else, instead of being held
// back as the start of a pair that never comes.
QStringEncoder utf8Encoder() {
    return QStringEncoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
}

void writeString(QByteArray& out, QStringView text) {
    // Up to 3 UTF-8 bytes per UTF-16 unit: a short string is encoded straight into the output behind a one-byte
    // size, which is filled in afterwards.
    if (text.size() * 3 < kSize16) {
        // With 10 bytes already in out, sizeAt is 11: the type goes to index 10, the size to 11
        // and the text starts at 12. "é!" has 2 units, so out grows to 18; it encodes to 3 bytes
        // and out is cut back to 15. The short path covers up to 84 units (252 bytes at most), so
        // the length always fits in the one size byte.
        const qsizetype sizeAt = out.size() + 1;
        out.resize(sizeAt + 1 + text.size() * 3);
        out[sizeAt - 1] = static_cast<char>(kString);
        QStringEncoder encoder = utf8Encoder();
        char* end = encoder.appendToBuffer(out.data() + sizeAt + 1, text);
        const qsizetype length = end - (out.constData() + sizeAt + 1);
        out[sizeAt] = static_cast<char>(length);
        out.resize(sizeAt + 1 + length);
        return;
    }
    // From 85 units on, the text is encoded into its own buffer first, since the width of the size
    // field depends on the encoded length.
    QStringEncoder encoder = utf8Encoder();
    writeBlock(out, kString, QByteArray(encoder.encode(text)));
}

// Bytes below 0x80 mean the same in UTF-8 and Latin-1, so a string that passes this check needs no
// UTF-8 decoder and cannot be invalid.
bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

// A cursor over the input for one decode. Each read checks the remaining length before it moves
// offset_, and an error is passed up unchanged by every caller, so the reported position is that
// of the innermost failure.
class StandardMessageCodec::Reader {
public:
    Reader(QByteArrayView bytes, qsizetype offset)
        : bytes_(bytes)
        , offset_(offset)
        , reserveBudget_(bytes.size() - offset) {}

    qsizetype offset() const { return offset_; }
    qsizetype remaining() const { return bytes_.size() - offset_; }

    // depth is the number of containers around this value. With a limit of 2, a list inside a list
    // is read at depths 0 and 1, while a third one inside them arrives with depth 2 and is
    // refused; plain values at that depth still pass. This bounds the recursion through list and
    // map.
    std::expected<EncodableValue, DecodeError> value(int depth) {
        const qsizetype start = offset_;
        auto type = byte();
        if (!type)
            return std::unexpected(type.error());
        switch (*type) {
        case kNull:
            return EncodableValue();
        case kTrue:
            return EncodableValue(true);
        case kFalse:
            return EncodableValue(false);
        case kInt32:
            return convert(number<std::int32_t>(), [](std::int32_t v) { return EncodableValue(v); });
        case kInt64:
            return convert(number<std::int64_t>(), [](std::int64_t v) { return EncodableValue(v); });
        case kFloat64:
            // The bits are read as an integer to get the byte order right, then copied into the
            // double without any numeric conversion.
            return convert(number<std::uint64_t>(), [](std::uint64_t bits) {
                double v;
                std::memcpy(&v, &bits, sizeof v);
                return EncodableValue(v);
            });
        case kString:
            return string();
        case kBytes:
            return convert(block(), [](QByteArrayView b) { return EncodableValue(b.toByteArray()); });
        case kList:
        case kMap:
            if (depth >= StandardMessageCodec::kMaxDepth)
                return fail(DecodeError::Reason::TooDeep, start);
            return *type == kList ? list(depth + 1) : map(depth + 1);
        default:
            return fail(DecodeError::Reason::UnknownType, start);
        }
    }

private:
    // std::expected::transform is missing from this standard library.
    template <typename T, typename F>
    static std::expected<EncodableValue, DecodeError> convert(std::expected<T, DecodeError> read, F&& make) {
        if (!read)
            return std::unexpected(read.error());
        return make(std::move(*read));
    }

    static std::unexpected<DecodeError> fail(DecodeError::Reason reason, qsizetype offset) {
        return std::unexpected(DecodeError{reason, offset});
    }

    std::expected<std::uint8_t, DecodeError> byte() {
        if (remaining() < 1)
            return fail(DecodeError::Reason::Truncated, offset_);
        return static_cast<std::uint8_t>(bytes_[offset_++]);
    }

    template <typename T> std::expected<T, DecodeError> number() {
        if (remaining() < static_cast<qsizetype>(sizeof(T)))
            return fail(DecodeError::Reason::Truncated, offset_);
        const T value = qFromLittleEndian<T>(bytes_.data() + offset_);
        offset_ += sizeof(T);
        return value;
    }

    // A size, checked against what the input still holds: every element needs at least minBytesEach bytes.
    // This keeps a forged size from reserving memory the input cannot back.
    std::expected<qsizetype, DecodeError> size(qsizetype minBytesEach) {
        const qsizetype start = offset_;
        auto first = byte();
        if (!first)
            return std::unexpected(first.error());
        // A first byte below 254 is the size itself. A longer form is accepted even for a small
        // number: 254, 5, 0 also means 5.
        qsizetype size = *first;
        if (*first == kSize16) {
            auto wide = number<std::uint16_t>();
            if (!wide)
                return std::unexpected(wide.error());
            size = *wide;
        } else if (*first == kSize32) {
            auto wide = number<std::uint32_t>();
            if (!wide)
                return std::unexpected(wide.error());
            size = static_cast<qsizetype>(*wide);
        }
        // Dividing what remains avoids an overflow that multiplying the size could cause. For a
        // map with 8 bytes left, 8 / 2 allows 4 entries, so a declared 5 is refused, with the
        // position of the size's first byte.
        if (size > remaining() / minBytesEach)
            return fail(DecodeError::Reason::LengthTooLarge, start);
        return size;
    }

    // Returns a view into the input without copying. It is valid only while the input lives, so
    // callers copy it into the value they build.
    std::expected<QByteArrayView, DecodeError> block() {
        auto length = size(1);
        if (!length)
            return std::unexpected(length.error());
        const QByteArrayView view = bytes_.sliced(offset_, *length);
        offset_ += *length;
        return view;
    }

    std::expected<EncodableValue, DecodeError> string() {
        auto utf8 = block();
        if (!utf8)
            return std::unexpected(utf8.error());
        if (isAscii(*utf8))
            return EncodableValue(QString::fromLatin1(*utf8));
        // A leading U+FEFF is part of the text, not a byte order mark to drop.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder.decode(*utf8);
        // block has already moved past the text, so subtracting its length gives the position of
        // the first text byte, not of the type or size byte.
        if (decoder.hasError())
            return fail(DecodeError::Reason::InvalidUtf8, offset_ - utf8->size());
        return EncodableValue(std::move(text));
    }

    std::expected<EncodableValue, DecodeError> list(int depth) {
        // An element takes at least its type byte, hence the minimum of 1.
        auto count = size(1);
        if (!count)
            return std::unexpected(count.error());
        EncodableList items;
        // The reservation may be smaller than the count; push_back then grows the list as elements
        // are really read.
        items.reserve(static_cast<std::size_t>(reservable(*count, sizeof(EncodableValue))));
        for (qsizetype i = 0; i < *count; ++i) {
            auto item = value(depth);
            // The first bad element ends the whole decode, and the items read so far are
            // discarded.
            if (!item)
                return item;
            items.push_back(std::move(*item));
        }
        return EncodableValue(std::move(items));
    }

    std::expected<EncodableValue, DecodeError> map(int depth);

    // How many of `count` declared elements to reserve room for. Declared counts are only checked against the
    // bytes left, and nested containers each declare theirs: all reservations of one decode together stay within
    // the size of the input, so a forged message cannot make decoding cost more memory than it is long.
    qsizetype reservable(qsizetype count, std::size_t bytesEach) {
        const qsizetype each = static_cast<qsizetype>(bytesEach);
        // With 100 bytes of budget and 24 bytes per element, a count of 10 is granted 4 and leaves
        // a budget of 4. The next container gets no reservation at that element size but is still
        // decoded in full.
        const qsizetype granted = std::min(count, reserveBudget_ / each);
        reserveBudget_ -= granted * each;
        return granted;
    }

    QByteArrayView bytes_;
    qsizetype offset_;
    qsizetype reserveBudget_;
};

// Joins the reason with the position, for example "truncated input at byte 7".
QString DecodeError::message() const {
    QString what;
    switch (reason) {
    case Reason::Truncated:
        what = QStringLiteral("truncated input");
        break;
    case Reason::UnknownType:
        what = QStringLiteral("unknown type byte");
        break;
    case Reason::LengthTooLarge:
        what = QStringLiteral("size larger than the remaining input");
        break;
    case Reason::TrailingBytes:
        what = QStringLiteral("trailing bytes");
        break;
    case Reason::TooDeep:
        what = QStringLiteral("nesting deeper than %1").arg(StandardMessageCodec::kMaxDepth);
        break;
    case Reason::InvalidUtf8:
        what = QStringLiteral("invalid UTF-8 in string");
        break;
    case Reason::MapKeyNotString:
        what = QStringLiteral("map key is not a string");
        break;
    case Reason::DuplicateMapKey:
        what = QStringLiteral("duplicate map key");
        break;
    case Reason::MalformedEnvelope:
        what = QStringLiteral("malformed method envelope");
        break;
    }
    return what + QStringLiteral(" at byte %1").arg(offset);
}

// Appends without looking for an existing key, so the caller must have ruled out duplicates, as
// Reader::map does before each call.
void StandardMessageCodec::appendEntry(EncodableMap& map, QString key, EncodableValue value) {
    map.entries_.emplace_back(std::move(key), std::move(value));
}

std::expected<EncodableValue, DecodeError> StandardMessageCodec::Reader::map(int depth) {
    auto count = size(2); // a key and a value, one byte each at least
    if (!count)
        return std::unexpected(count.error());
    EncodableMap map;
    map.reserve(reservable(*count, sizeof(std::pair<QString, EncodableValue>)));
    QSet<QString> seen;
    // 32 entries are still scanned in the map itself; from 33 on the set takes over, which avoids
    // a scan that grows with the square of the entry count.
    const bool useSet = *count > kLinearKeyCheckLimit;
    if (useSet)
        seen.reserve(reservable(*count, sizeof(QString) * 2));
    for (qsizetype i = 0; i < *count; ++i) {
        const qsizetype keyOffset = offset_;
        // Keys are encoded as ordinary values with their own type byte, so they are read by value
        // and only then checked to be strings. Errors about the key point at that type byte.
        auto key = value(depth);
        if (!key)
            return key;
        if (!key->isString())
            return fail(DecodeError::Reason::MapKeyNotString, keyOffset);
        QString text = std::move(*std::get_if<QString>(&key->data_));
        // Checked before the entry's value is read, so a repeated key ends the decode without
        // parsing what follows it.
        if (useSet ? seen.contains(text) : map.contains(text))
            return fail(DecodeError::Reason::DuplicateMapKey, keyOffset);
        if (useSet)
            seen.insert(text);
        auto item = value(depth);
        if (!item)
            return item;
        appendEntry(map, std::move(text), std::move(*item));
    }
    return EncodableValue(std::move(map));
}

// Appends one value and recurses for containers. The kind selects the type byte directly, so an
// Int32 and an Int64 holding the same number stay distinct on the wire.
void StandardMessageCodec::writeValue(QByteArray& out, const EncodableValue& value) {
    const auto& data = value.data_;
    switch (value.kind()) {
    case EncodableValue::Kind::Null:
        out.append(static_cast<char>(kNull));
        return;
    case EncodableValue::Kind::Bool:
        out.append(static_cast<char>(value.toBool() ? kTrue : kFalse));
        return;
    case EncodableValue::Kind::Int32:
        out.append(static_cast<char>(kInt32));
        appendLittleEndian(out, value.toInt32());
        return;
    case EncodableValue::Kind::Int64:
        out.append(static_cast<char>(kInt64));
        appendLittleEndian(out, value.toInt64());
        return;
    case EncodableValue::Kind::Double: {
        const double v = value.toDouble();
        std::uint64_t bits;
        // Counterpart of the reader's copy: the double's bits go out as a 64-bit integer so that
        // the byte order is fixed.
        std::memcpy(&bits, &v, sizeof bits);
        out.append(static_cast<char>(kFloat64));
        appendLittleEndian(out, bits);
        return;
    }
    case EncodableValue::Kind::String:
        writeString(out, *std::get_if<QString>(&data));
        return;
    case EncodableValue::Kind::Bytes:
        writeBlock(out, kBytes, *std::get_if<QByteArray>(&data));
        return;
    case EncodableValue::Kind::List: {
        const EncodableList& list = *std::get_if<EncodableList>(&data);
        out.append(static_cast<char>(kList));
        writeSize(out, static_cast<qsizetype>(list.size()));
        for (const EncodableValue& item : list)
            writeValue(out, item);
        return;
    }
    case EncodableValue::Kind::Map: {
        const EncodableMap& map = *std::get_if<EncodableMap>(&data);
        out.append(static_cast<char>(kMap));
        // Counts entries, not keys and values separately; the reader relies on this when it asks
        // for two bytes per entry.
        writeSize(out, map.size());
        for (const auto& [key, item] : map) {
            // writeString puts the type byte in front of the key, which the reader needs in order
            // to read the key as a value.
            writeString(out, key);
            writeValue(out, item);
        }
        return;
    }
    }
}

// A string, byte array or container whose size exceeds 32 bits makes this throw std::length_error
// instead of returning a partial message.
QByteArray StandardMessageCodec::encode(const EncodableValue& value) {
    QByteArray out;
    out.reserve(kInitialCapacity);
    writeValue(out, value);
    return out;
}

// Reads one value starting at offset and leaves the rest alone, so several values can be read one
// after another. offset moves past the value only on success; after an error it still marks the
// start.
std::expected<EncodableValue, DecodeError> StandardMessageCodec::readValue(QByteArrayView bytes, qsizetype& offset) {
    Reader reader(bytes, offset);
    try {
        auto value = reader.value(0);
        if (value)
            offset = reader.offset();
        return value;
    } catch (const std::bad_alloc&) {
        // Outside input must not take the process down: a message too large to hold is refused like a forged size.
        return std::unexpected(DecodeError{DecodeError::Reason::LengthTooLarge, offset});
    }
}

std::expected<EncodableValue, DecodeError> StandardMessageCodec::decode(QByteArrayView bytes) {
    qsizetype offset = 0;
    auto value = readValue(bytes, offset);
    // The value must fill the input exactly. The bytes 0, 0 hold a null and one byte too many,
    // giving TrailingBytes at byte 1; empty input has already failed as Truncated at byte 0.
    if (value && offset != bytes.size())
        return std::unexpected(DecodeError{DecodeError::Reason::TrailingBytes, offset});
    return value;
}

} // namespace platform
