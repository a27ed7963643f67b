#pragma once

#include <QString>
#include <optional>

// Right-to-left when more than 40 % of the words with a strong direction begin with a right-to-left letter.
Qt::LayoutDirection textDirection(const QString& text);

// The direction of an input's text; nothing for an empty input, which then follows the interface.
std::optional<Qt::LayoutDirection> inputTextDirection(const QString& text);
