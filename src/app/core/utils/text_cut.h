#pragma once

#include <QString>

// At most limit UTF-16 units of text, one fewer when the cut would part a surrogate pair: a cut text stays whole
// characters, which the regular expressions and encoders downstream need.
inline QString leftWhole(const QString& text, qsizetype limit) {
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

// The text with every lone surrogate half replaced by U+FFFD.
inline QString wellFormedUtf16(QString text) {
    if (text.isValidUtf16())
        return text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}
