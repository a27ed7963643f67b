/*
 * Paints single glyphs into a box with the caller's painter, each function passing its fixed glyph
 * to one shared helper that gets the coloured icon.
 */
#include "core/widget/glyphs.h"

#include "core/theme/app_icons.h"

#include <QPainter>

namespace {

void paintGlyph(QPainter& painter, ::Glyph glyph, const QRectF& box, const QColor& color) {
    // The box is rounded outwards to whole pixels: 16 × 16 at (0.5, 0.5) becomes 17 × 17 at (0,
    // 0).
    AppIcons::icon(glyph, color).paint(&painter, box.toAlignedRect());
}

} // namespace

namespace glyphs {

void alert(QPainter& painter, const QRectF& box, const QColor& color) {
    paintGlyph(painter, ::Glyph::errorOutline, box, color);
}

void bolt(QPainter& painter, const QRectF& box, const QColor& color) {
    paintGlyph(painter, ::Glyph::bolt, box, color);
}

void delay(QPainter& painter, const QRectF& box, const QColor& color) {
    paintGlyph(painter, ::Glyph::speed, box, color);
}

void networkCheck(QPainter& painter, const QRectF& box, const QColor& color) {
    paintGlyph(painter, ::Glyph::networkCheck, box, color);
}

// The caller states the reading direction; it is not taken from the painter.
void chevronRight(QPainter& painter, const QRectF& box, const QColor& color, bool rightToLeft) {
    paintGlyph(painter, rightToLeft ? ::Glyph::chevronLeft : ::Glyph::chevronRight, box, color);
}

} // namespace glyphs
