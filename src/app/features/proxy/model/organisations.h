#pragma once

#include <QRgb>
#include <QString>

#include <optional>

// An organisation's badge: its key word, brand colour and the glyph drawn for it.
struct OrgIconData {
    const char* keyWord;
    QRgb brandColor;
    char16_t glyph;
};

// The first row, in table order, whose key word the lower-cased organisation text contains.
std::optional<OrgIconData> organisationOf(const QString& organisation);
