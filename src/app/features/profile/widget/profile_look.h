#pragma once

#include "core/theme/app_icons.h"
#include "core/theme/color_scheme.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class QPainter;
class QRectF;

// What the profile screens paint with: the theme's colour roles for a widget's palette, the type scale and the
// app's glyphs drawn into custom-painted parts.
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

// The glyph filling rect in colour, sharp at the painter's scale; rotation in degrees turns it about the centre.
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& rect, const QColor& color, qreal rotation = 0);

} // namespace profile_look
