#include "core/widget/glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPointF at(const QRectF& box, double x, double y) {
    // Points on a 24 × 24 grid.
    return QPointF(box.left() + box.width() * x / 24, box.top() + box.height() * y / 24);
}

QPen line(const QRectF& box, const QColor& color, double width = 2) {
    QPen pen(color, width * box.width() / 24);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

namespace glyphs {

void alert(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setPen(line(box, color));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(at(box, 2.5, 2.5), at(box, 21.5, 21.5)));
    painter.drawLine(at(box, 12, 7), at(box, 12, 13.5));
    painter.drawPoint(at(box, 12, 17));
    painter.restore();
}

void bolt(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    QPainterPath path;
    path.moveTo(at(box, 13, 2));
    path.lineTo(at(box, 4, 14));
    path.lineTo(at(box, 11, 14));
    path.lineTo(at(box, 10, 22));
    path.lineTo(at(box, 20, 9.5));
    path.lineTo(at(box, 13, 9.5));
    path.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
    painter.restore();
}

void delay(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setPen(line(box, color));
    painter.setBrush(Qt::NoBrush);
    const QRectF dial(at(box, 3, 5), at(box, 21, 23));
    painter.drawArc(dial, 0, 180 * 16);
    painter.drawLine(at(box, 12, 14), at(box, 16.5, 9));
    painter.drawLine(at(box, 3, 14), at(box, 21, 14));
    painter.restore();
}

void networkCheck(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setPen(line(box, color));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(at(box, 2, 5), at(box, 22, 25)), 40 * 16, 100 * 16);
    painter.drawArc(QRectF(at(box, 6, 9), at(box, 18, 21)), 45 * 16, 90 * 16);
    painter.drawPoint(at(box, 12, 15));
    painter.drawPolyline(QList<QPointF>{at(box, 13, 19), at(box, 16, 22), at(box, 22, 16)});
    painter.restore();
}

void chevronRight(QPainter& painter, const QRectF& box, const QColor& color, bool rightToLeft) {
    painter.save();
    painter.setPen(line(box, color));
    const double tip = rightToLeft ? 8.5 : 15.5;
    const double tail = rightToLeft ? 15.5 : 8.5;
    painter.drawPolyline(QList<QPointF>{at(box, tail, 6), at(box, tip, 12), at(box, tail, 18)});
    painter.restore();
}

} // namespace glyphs
