#include "features/profile/data/profile_parser.h"

#include "core/utils/hex_digit.h"
#include "features/profile/data/strict_text.h"

#include <QStringDecoder>

#include <array>

namespace {

constexpr qint8 invalid = -1;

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

} // namespace

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

bool isStrictUtf8(QByteArrayView bytes) {
    return bytes.isValidUtf8();
}

std::optional<QByteArray> decodeBase64Strict(QStringView text) {
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (length > 0 && text.at(length - 1) == QLatin1Char('='))
        padding = (length > 1 && text.at(length - 2) == QLatin1Char('=')) ? 2 : 1;
    const qsizetype dataLength = length - padding;
    // One character of a last group carries fewer than 8 bits: a truncated group.
    if (dataLength % 4 == 1)
        return std::nullopt;

    QByteArray out;
    out.resize(dataLength * 3 / 4);
    char* write = out.data();
    const char16_t* read = text.utf16();
    quint32 buffer = 0;
    int bits = 0;
    for (qsizetype i = 0; i < dataLength; ++i) {
        const char16_t c = read[i];
        if (c >= 128 || base64Values[c] == invalid)
            return std::nullopt;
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

std::optional<QByteArray> decodeBase64Utf8Bytes(QStringView text) {
    auto bytes = decodeBase64Strict(text);
    if (!bytes || !isStrictUtf8(*bytes))
        return std::nullopt;
    return bytes;
}

QString safeDecodeBase64(QString&& text) {
    const auto bytes = decodeBase64Utf8Bytes(text);
    if (!bytes)
        return std::move(text);
    // A subscription can be megabytes: the encoded text goes before the decoded one is made.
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
    const qsizetype needed = (4 - normalized.size() % 4) % 4;
    if (padding > 0 && padding != needed)
        return {};
    normalized.append(QString(needed, QLatin1Char('=')));
    const auto bytes = decodeBase64Strict(normalized);
    if (!bytes)
        return {};
    const auto decoded = decodeUtf8Strict(*bytes);
    return decoded ? withoutControlCharacters(*decoded).trimmed() : QString();
}
