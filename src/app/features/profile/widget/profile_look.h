#pragma once

#include "core/theme/color_scheme.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>

class QPainter;
class QRectF;

// What the profile screens draw with: the theme's colour roles for a widget's palette, the type scale and a few
// glyphs painted as vectors so they stay crisp at any scale.
namespace profile_look {

// The seed's scheme in the brightness of the palette's window colour.
const ColorScheme& schemeOf(const QPalette& palette);
// The success green: #2E7D32 on a light theme, #81C784 on a dark one.
QColor successGreen(const ColorScheme& scheme);
// c with the given opacity.
QColor alpha(QColor c, double opacity);
// c blended over base at opacity.
QColor over(const QColor& c, double opacity, const QColor& base);

// The type scale: sizes in pixels, weights as CSS weights.
QFont font(const QFont& base, qreal pixelSize, int weight = 400);

enum class Glyph {
    moreVert,
    sync,
    checkCircle,
    errorCircle,
    pin,
    add,
    sort,
    deleteSweep,
    deleteOutline,
    share,
    edit,
    paste,
    document,
    help,
    copy,
    save,
    close,
    check,
    cross,
    phone,
    globe,
    server,
    ticket,
    lightbulb,
    code,
    chevronDown,
    refresh,
    info,
};

// The glyph filling rect in colour; rotation in degrees turns it about the centre.
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& rect, const QColor& color, qreal rotation = 0);
// A QIcon of the glyph in the palette's text colour (disabled: its disabled text colour).
QIcon icon(Glyph glyph, const QPalette& palette);

} // namespace profile_look
