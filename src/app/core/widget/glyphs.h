#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The icons the home and proxy views paint beside their texts, from the app's icon font, each filling its box.
namespace glyphs {
void alert(QPainter& painter, const QRectF& box, const QColor& color);
void bolt(QPainter& painter, const QRectF& box, const QColor& color);
// A gauge: the delay tile's symbol.
void delay(QPainter& painter, const QRectF& box, const QColor& color);
// A network with a check mark.
void networkCheck(QPainter& painter, const QRectF& box, const QColor& color);
void chevronRight(QPainter& painter, const QRectF& box, const QColor& color, bool rightToLeft);
} // namespace glyphs
