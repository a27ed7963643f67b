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
