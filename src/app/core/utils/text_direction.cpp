/*
 * Judges the direction of a text by counting words rather than letters, so a long word weighs no
 * more than a short one. Words without a strong letter enter neither count.
 */
#include "core/utils/text_direction.h"

#include <QStringList>

namespace {

enum class WordDirection { neutral, leftToRight, rightToLeft };

// A word's direction is that of its first strong letter; digits and punctuation carry none.
WordDirection wordDirection(const QString& word) {
    for (QChar c : word) {
        const QChar::Direction direction = c.direction();
        if (direction == QChar::DirR || direction == QChar::DirAL)
            return WordDirection::rightToLeft;
        if (direction == QChar::DirL)
            return WordDirection::leftToRight;
    }
    return WordDirection::neutral;
}

} // namespace

Qt::LayoutDirection textDirection(const QString& text) {
    int rtlWords = 0;
    int strongWords = 0;
    for (const QString& word : text.simplified().split(u' ', Qt::SkipEmptyParts)) {
        const WordDirection direction = wordDirection(word);
        if (direction == WordDirection::neutral)
            continue;
        ++strongWords;
        if (direction == WordDirection::rightToLeft)
            ++rtlWords;
    }
    // The 40 % share in whole numbers: 1 of 2 gives 10 > 8, right-to-left; 2 of 5 gives 20 > 20,
    // left-to-right. Without strong words 0 > 0 fails too.
    return rtlWords * 10 > strongWords * 4 ? Qt::RightToLeft : Qt::LeftToRight;
}

std::optional<Qt::LayoutDirection> inputTextDirection(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return textDirection(text);
}
