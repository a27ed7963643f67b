#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "core/utils/validators.h"

#include <optional>

// Decoders that refuse what they cannot read instead of guessing: outside input (downloads, headers, pasted
// text) is read with them so that a broken byte never turns into a replacement character unnoticed.

// UTF-8 as it stands (a leading byte-order mark is kept); none at the first invalid sequence.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);
// Whether decodeUtf8Strict would read the bytes, without building the text.
bool isStrictUtf8(QByteArrayView bytes);
// Strict UTF-8 read in pieces: a sequence split between two pieces is carried over to the next.
class StrictUtf8Pieces {
public:
    // Whether the pieces so far are strict UTF-8; their whole sequences are appended to text when one is given.
    bool add(QByteArrayView piece, QString* text = nullptr);
    // Whether no sequence was left unfinished.
    bool finish() const { return carry_.isEmpty(); }

private:
    // The bytes of a sequence the piece ends inside (at most three).
    static qsizetype incompleteTail(QByteArrayView piece);

    QByteArray carry_;
};

// RFC 4648 (standard or URL-safe alphabet), padded to a multiple of four, no white space.
std::optional<QByteArray> decodeBase64Strict(QStringView text);
std::optional<QByteArray> decodeBase64Strict(QByteArrayView text);
// The bytes of a strict Base64 text when they are also strict UTF-8, still as bytes: a caller that needs only part of
// the text, or wants the encoded text gone first, builds the text itself.
std::optional<QByteArray> decodeBase64Utf8Bytes(QStringView text);
std::optional<QByteArray> decodeBase64Utf8Bytes(QByteArrayView text);
// The first lineCount lines of a strict Base64 text of strict UTF-8 (without the line break that ends the last);
// none when the whole text is not such. The text is read in pieces: a body of megabytes is never held decoded.
std::optional<QString> decodedBase64Head(QStringView text, int lineCount);
// "%XX" escapes to bytes, then UTF-8; none for a broken escape or invalid UTF-8.
std::optional<QString> percentDecodeStrict(const QString& text);

// The text without control characters (C0, DEL and C1): outside header values become names, titles and log text,
// where a bare CR, NUL or escape sequence has no business.
inline QString withoutControlCharacters(QString text) {
    text.removeIf(isControlCharacter);
    return text;
}
