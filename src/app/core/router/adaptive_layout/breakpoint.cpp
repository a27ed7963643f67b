/*
 * Sorts a window width into a width class and writes the result as text. The constructor
 * classifies once and keeps both the width and its class, so the two cannot drift apart
 * afterwards.
 */
#include "core/router/adaptive_layout/breakpoint.h"

#include <QLocale>

#include <cmath>

namespace {

const char* nameOf(Breakpoints breakpoint) {
    switch (breakpoint) {
    case Breakpoints::mobile:
        return "mobile";
    case Breakpoints::tablet:
        return "tablet";
    case Breakpoints::desktop:
        return "desktop";
    }
    return "desktop";
}

// Shortest round-trip form with a fractional part always shown: 600 → "600.0", 599.9 → "599.9".
QString numberText(double value) {
    // NaN and the infinities are handled before formatting, because their text has neither a point
    // nor an exponent and would get ".0" appended.
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    auto text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // An exponent form stays as it is: 1e21 gives "1e+21", where a ".0" at the end would spoil the
    // number.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString toString(Breakpoints breakpoint) {
    return QStringLiteral("Breakpoints.") + QString::fromLatin1(nameOf(breakpoint));
}

Breakpoint::Breakpoint(double width) : width_(width), active_(classify(width)) {}

Breakpoints Breakpoint::classify(double width) {
    // The limits belong to the class above, so 600 is tablet and 840 is desktop. The smaller limit
    // must be tested first, since 500 is below both.
    if (width < 600)
        return Breakpoints::mobile;
    if (width < 840)
        return Breakpoints::tablet;
    return Breakpoints::desktop; // also NaN: every comparison above is false
}

QString Breakpoint::toString() const {
    return QStringLiteral("Breakpoint{name: ") + QString::fromLatin1(nameOf(active_)) + QStringLiteral(", width: ") +
           numberText(width_) + u'}';
}
