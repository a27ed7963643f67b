/*
 * Turns Base64, UTF-8 and percent-escaped input into bytes or text, refusing the whole input when
 * one character or sequence breaks the format. A single table-driven decoder serves UTF-16 and
 * byte input, and the functions built on it add the UTF-8 check, so callers can stop at bytes or
 * go on to a QString. Long bodies are decoded in pieces through StrictUtf8Pieces, whose carry_
 * joins a sequence split by a cut, so finish() has to follow the last piece. A refusal is nullopt
 * or false, except that safeDecodeBase64 hands back its input and decodeBase64Title an empty
 * string.
 */
#include "features/profile/data/profile_parser.h"

#include "core/utils/hex_digit.h"
#include "features/profile/data/strict_text.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <type_traits>

namespace {

constexpr qint8 invalid = -1;

// Indexed by ASCII code: 'A' gives 0, 'a' 26, '0' 52. '=' keeps the invalid mark, so padding
// anywhere but at the end is refused as a bad character.
constexpr std::array<qint8, 128> decodingTable() {
    std::array<qint8, 128> table{};
    for (auto& entry : table)
        entry = invalid;
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 62; ++i)
        table[static_cast<std::size_t>(alphabet[i])] = static_cast<qint8>(i);
    // Both alphabets: standard and URL-safe.
    table['+'] = 62;
    table['-'] = 62;
    table['/'] = 63;
    table['_'] = 63;
    return table;
}

constexpr auto base64Values = decodingTable();

// Counts two at most. In "A===" the third '=' stays among the data and fails the table lookup.
qsizetype paddingOf(const auto* text, qsizetype length) {
    if (length > 0 && text[length - 1] == '=')
        return (length > 1 && text[length - 2] == '=') ? 2 : 1;
    return 0;
}

// Strict Base64 of UTF-16 or ASCII text; see decodeBase64Strict.
template <typename Char> std::optional<QByteArray> decodeBase64Of(const Char* read, qsizetype length) {
    // Empty text passes and decodes to empty bytes, which is a value and not a refusal.
    if (length % 4 != 0)
        return std::nullopt;
    const qsizetype dataLength = length - paddingOf(read, length);
    // One character of a last group carries fewer than 8 bits: a truncated group.
    if (dataLength % 4 == 1)
        return std::nullopt;

    QByteArray out;
    // The exact size: 4 data characters give 3 bytes, 3 give 2, and 2 give 1.
    out.resize(dataLength * 3 / 4);
    char* write = out.data();
    quint32 buffer = 0;
    int bits = 0;
    for (qsizetype i = 0; i < dataLength; ++i) {
        // char can be signed; without the cast a byte from 0x80 up would be a negative index that
        // slips past the range test below.
        const auto c = static_cast<std::make_unsigned_t<Char>>(read[i]);
        if (c >= 128 || base64Values[c] == invalid)
            return std::nullopt;
        // Old bits shift out at the top unheeded, as just the lowest bits + 6 matter. For "QQ=="
        // two values of 16 make 12 bits, 010000010000, whose upper eight are 0x41, 'A'.
        buffer = (buffer << 6) | static_cast<quint32>(base64Values[c]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *write++ = static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    out.resize(write - out.constData());
    return out;
}

// Whether decodeBase64Strict reads the text, by its length, padding and characters alone (nothing is decoded).
bool isBase64Shaped(QStringView text) {
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return false;
    const qsizetype dataLength = length - paddingOf(text.utf16(), length);
    if (dataLength % 4 == 1)
        return false;
    const char16_t* read = text.utf16();
    for (qsizetype i = 0; i < dataLength; ++i) {
        if (read[i] >= 128 || base64Values[read[i]] == invalid)
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end an error instead of state kept for a next
    // call.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // decode() does its work when its result is converted to QString, so hasError() has to be
    // asked after this.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

bool isStrictUtf8(QByteArrayView bytes) {
    return bytes.isValidUtf8();
}

// With E2 82 AC split after 82, the first call carries E2 82 and the second reads all three. Stop
// at the first false: carry_ has moved on by then, and a later piece could pass.
bool StrictUtf8Pieces::add(QByteArrayView piece, QString* text) {
    // Has to outlive the if block, since piece becomes a view of it.
    QByteArray joined;
    if (!carry_.isEmpty()) {
        joined = carry_;
        joined.append(piece);
        piece = joined;
    }
    const qsizetype tail = incompleteTail(piece);
    carry_ = piece.last(tail).toByteArray();
    const QByteArrayView whole = piece.first(piece.size() - tail);
    if (!text)
        return isStrictUtf8(whole);
    const auto decoded = decodeUtf8Strict(whole);
    if (!decoded)
        return false;
    text->append(*decoded);
    return true;
}

// Steps back over continuation bytes to the lead byte and compares the length it announces with
// the bytes present: E2 82 announces 3, has 2, so 2 are held back. Three continuation bytes in a
// row give 0 and leave the verdict to the decoder.
qsizetype StrictUtf8Pieces::incompleteTail(QByteArrayView piece) {
    for (qsizetype back = 1; back <= 3 && back <= piece.size(); ++back) {
        const auto c = static_cast<quint8>(piece.at(piece.size() - back));
        if ((c & 0xC0) == 0x80)
            continue;
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

std::optional<QByteArray> decodeBase64Strict(QStringView text) {
    return decodeBase64Of(text.utf16(), text.size());
}

std::optional<QByteArray> decodeBase64Strict(QByteArrayView text) {
    return decodeBase64Of(text.data(), text.size());
}

// Literal characters and escapes are gathered as bytes and decoded together, because one character
// can span several escapes: "%C3%A9" is a single é.
std::optional<QString> percentDecodeStrict(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // Both digits must be there: "%41" passes with i + 2 = 2 and size 3, "%4" does not.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int high = hexDigitValue(utf8.at(i + 1));
        const int low = hexDigitValue(utf8.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return decodeUtf8Strict(bytes);
}

namespace {

template <typename View> std::optional<QByteArray> utf8BytesOfBase64(View text) {
    auto bytes = decodeBase64Strict(text);
    if (!bytes || !isStrictUtf8(*bytes))
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QByteArray> decodeBase64Utf8Bytes(QStringView text) {
    return utf8BytesOfBase64(text);
}

std::optional<QByteArray> decodeBase64Utf8Bytes(QByteArrayView text) {
    return utf8BytesOfBase64(text);
}

std::optional<QString> decodedBase64Head(QStringView text, int lineCount) {
    // Checked over the whole text first: a '=' that ends a middle piece would otherwise pass as
    // that piece's own padding.
    if (!isBase64Shaped(text))
        return std::nullopt;
    // A multiple of four characters: every piece but the last is whole groups without padding.
    constexpr qsizetype piece = 64 * 1024;
    StrictUtf8Pieces utf8;
    QByteArray head;
    qsizetype scanned = 0;
    int lines = 0;
    bool headDone = false;
    for (qsizetype at = 0; at < text.size(); at += piece) {
        const auto bytes = decodeBase64Strict(text.sliced(at, std::min(piece, text.size() - at)));
        if (!bytes || !utf8.add(*bytes))
            return std::nullopt;
        // Later pieces are still decoded and checked, because the result vouches for the whole
        // text.
        if (headDone)
            continue;
        head += *bytes;
        // Starts where the previous piece ended, so no line break counts twice. With lineCount 2,
        // "a\nb\nc" is cut at offset 3 to "a\nb"; a text with fewer breaks is kept whole.
        for (qsizetype end = head.indexOf('\n', scanned); end >= 0; end = head.indexOf('\n', end + 1)) {
            if (++lines == lineCount) {
                head.truncate(end);
                headDone = true;
                break;
            }
        }
        scanned = head.size();
    }
    if (!utf8.finish())
        return std::nullopt;
    return decodeUtf8Strict(head);
}

QString safeDecodeBase64(QString&& text) {
    // The UTF-8 check also spares short plain words: "test" is valid Base64, but its bytes B5 EB
    // 2D are not UTF-8, so it comes back unchanged.
    const auto bytes = decodeBase64Utf8Bytes(text);
    if (!bytes)
        return std::move(text);
    // A subscription can be megabytes: the encoded text goes before the decoded one is made, which can then take
    // its place (decoding into the text's own buffer leaves the decoded text no room there, and the heap grows).
    text = QString();
    return *decodeUtf8Strict(*bytes);
}

QString safeDecodeBase64(const QString& text) {
    return safeDecodeBase64(QString(text));
}

QString ProfileParser::decodeBase64Title(const QString& text) {
    QString normalized = text.trimmed();
    // Missing padding is added; padding that is there must be right.
    qsizetype padding = 0;
    while (padding < 2 && normalized.endsWith(QLatin1Char('='))) {
        normalized.chop(1);
        ++padding;
    }
    if (normalized.size() % 4 == 1)
        return {};
    // Remainders 2, 3 and 0 need 2, 1 and 0 signs. "QQ" is completed to "QQ==", while "QQ=" is
    // refused.
    const qsizetype needed = (4 - normalized.size() % 4) % 4;
    if (padding > 0 && padding != needed)
        return {};
    normalized.append(QString(needed, QLatin1Char('=')));
    const auto bytes = decodeBase64Strict(normalized);
    if (!bytes)
        return {};
    const auto decoded = decodeUtf8Strict(*bytes);
    // Control characters go first, so that spaces they shielded at the ends are trimmed too.
    return decoded ? withoutControlCharacters(*decoded).trimmed() : QString();
}
