#pragma once

#include <QString>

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
