#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>

// Checks of user input in settings and route rules; each matches the whole text and trims nothing unless noted.

bool isPort(const QString& text);
// Trimmed and lower-cased first.
bool isUrl(const QString& text);
bool isDomain(const QString& text);
bool isDomainSuffix(const QString& text);
bool isIpCidr(const QString& text);
bool isPortOrPortRange(const QString& text);
// A Windows, Linux or macOS executable path.
bool isProcessPath(const QString& text);
// A Windows, Linux or macOS process name.
bool isProcessName(const QString& text);

// C0 (NUL, CR, LF, ESC, ...), DEL and C1: no link holds one.
inline bool isControlCharacter(QChar c) {
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
}
inline bool hasControlCharacters(QStringView text) {
    return std::ranges::any_of(text, isControlCharacter);
}

// Bidirectional formatting: the embeddings and overrides U+202A to U+202E, the isolates U+2066 to U+2069 and the
// marks U+200E, U+200F and U+061C. In a name from outside they redraw the text around them in another order
// ("gpj.exe" read as "exe.jpg").
inline bool isBidiControl(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C;
}
inline bool hasBidiControls(QStringView text) {
    return std::ranges::any_of(text, isBidiControl);
}

// A name that came from outside (a link, a header, a proxy tag, a text from the phone) as it may be stored and
// drawn: without control characters and bidirectional formatting. Shares the text when there is nothing to drop.
QString outsideName(const QString& text);
