#include "features/profile/widget/profile_look.h"

#include "core/theme/app_theme.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace profile_look {

namespace {

// Paints a glyph at any size, so icons are sharp on every screen scale.
class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(Glyph glyph, QColor normal, QColor disabled)
        : glyph_(glyph)
        , normal_(normal)
        , disabled_(disabled) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        paintGlyph(*painter, glyph_, rect, mode == QIcon::Disabled ? disabled_ : normal_);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
    QIconEngine* clone() const override { return new GlyphIconEngine(glyph_, normal_, disabled_); }

private:
    Glyph glyph_;
    QColor normal_;
    QColor disabled_;
};

QPainterPath circle(QPointF centre, qreal radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// The glyph in a 24 × 24 box: filled shapes and 2-unit strokes.
void draw(QPainter& p, Glyph glyph, const QColor& color) {
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto fill = [&](const QPainterPath& path) { p.fillPath(path, color); };
    switch (glyph) {
    case Glyph::moreVert:
        for (qreal y : {5.0, 12.0, 19.0})
            fill(circle({12, y}, 2));
        break;
    case Glyph::sync:
    case Glyph::refresh:
        p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 150 * 16);
        p.drawArc(QRectF(5, 5, 14, 14), 210 * 16, 150 * 16);
        p.drawPolyline(QPolygonF({{16, 3.5}, {18.2, 8.2}, {13.5, 9}}));
        p.drawPolyline(QPolygonF({{8, 20.5}, {5.8, 15.8}, {10.5, 15}}));
        break;
    case Glyph::checkCircle:
        fill(circle({12, 12}, 10));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({{7.5, 12.5}, {10.5, 15.5}, {16.5, 9}}));
        break;
    case Glyph::errorCircle:
        fill(circle({12, 12}, 10));
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        p.drawPoint(QPointF(12, 17));
        break;
    case Glyph::info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.drawPoint(QPointF(12, 7.5));
        break;
    case Glyph::pin: {
        QPainterPath head;
        head.moveTo(8, 3);
        head.lineTo(16, 3);
        head.lineTo(15, 5);
        head.lineTo(15, 10);
        head.lineTo(18, 14);
        head.lineTo(6, 14);
        head.lineTo(9, 10);
        head.lineTo(9, 5);
        head.closeSubpath();
        fill(head);
        p.drawLine(QPointF(12, 14), QPointF(12, 21));
        break;
    }
    case Glyph::add:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyph::sort:
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawLine(QPointF(4, 12), QPointF(15, 12));
        p.drawLine(QPointF(4, 17), QPointF(10, 17));
        break;
    case Glyph::deleteSweep:
        p.drawLine(QPointF(14, 7), QPointF(20, 7));
        p.drawLine(QPointF(14, 12), QPointF(19, 12));
        p.drawLine(QPointF(14, 17), QPointF(17, 17));
        p.drawRect(QRectF(4, 8, 7, 11));
        p.drawLine(QPointF(3, 5.5), QPointF(12, 5.5));
        break;
    case Glyph::deleteOutline:
        p.drawRect(QRectF(6.5, 8, 11, 12));
        p.drawLine(QPointF(4, 5.5), QPointF(20, 5.5));
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        break;
    case Glyph::share:
        fill(circle({18, 5.5}, 2.8));
        fill(circle({6, 12}, 2.8));
        fill(circle({18, 18.5}, 2.8));
        p.drawLine(QPointF(6, 12), QPointF(18, 5.5));
        p.drawLine(QPointF(6, 12), QPointF(18, 18.5));
        break;
    case Glyph::edit:
        p.drawPolygon(QPolygonF({{4, 20}, {5, 15.5}, {15.5, 5}, {19, 8.5}, {8.5, 19}}));
        break;
    case Glyph::paste:
        p.drawRoundedRect(QRectF(5, 5, 14, 16), 2, 2);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(9, 3, 6, 4), 1, 1);
        break;
    case Glyph::document:
        p.drawPolygon(QPolygonF({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}}));
        p.drawLine(QPointF(9, 13), QPointF(16, 13));
        p.drawLine(QPointF(9, 17), QPointF(16, 17));
        break;
    case Glyph::help:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawArc(QRectF(9, 6.5, 6, 6), -90 * 16, 270 * 16);
        p.drawLine(QPointF(12, 12.5), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17.5));
        break;
    case Glyph::copy:
        p.drawRoundedRect(QRectF(8, 7, 12, 14), 2, 2);
        p.drawPolyline(QPolygonF({{5, 17}, {5, 4}, {15, 4}}));
        break;
    case Glyph::save:
        p.drawPolygon(QPolygonF({{4, 4}, {17, 4}, {20, 7}, {20, 20}, {4, 20}}));
        p.drawRect(QRectF(8, 4, 7, 5));
        p.drawEllipse(QPointF(12, 14.5), 2.5, 2.5);
        break;
    case Glyph::close:
    case Glyph::cross:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Glyph::check:
        p.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19, 7}}));
        break;
    case Glyph::phone:
        p.drawRoundedRect(QRectF(7, 2.5, 10, 19), 2, 2);
        p.drawLine(QPointF(11, 18.5), QPointF(13, 18.5));
        break;
    case Glyph::globe:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case Glyph::server:
        p.drawRoundedRect(QRectF(4, 4, 16, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(4, 13, 16, 7), 1.5, 1.5);
        p.drawPoint(QPointF(7.5, 7.5));
        p.drawPoint(QPointF(7.5, 16.5));
        break;
    case Glyph::ticket: {
        QPainterPath path;
        path.moveTo(3, 6);
        path.lineTo(21, 6);
        path.lineTo(21, 10);
        path.arcTo(QRectF(19, 10, 4, 4), 90, 180);
        path.lineTo(21, 18);
        path.lineTo(3, 18);
        path.lineTo(3, 14);
        path.arcTo(QRectF(1, 10, 4, 4), -90, 180);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Glyph::lightbulb:
        p.drawEllipse(QPointF(12, 9.5), 6, 6);
        p.drawLine(QPointF(9.5, 18), QPointF(14.5, 18));
        p.drawLine(QPointF(10.5, 21), QPointF(13.5, 21));
        break;
    case Glyph::code:
        p.drawPolyline(QPolygonF({{8, 7}, {3, 12}, {8, 17}}));
        p.drawPolyline(QPolygonF({{16, 7}, {21, 12}, {16, 17}}));
        break;
    case Glyph::chevronDown:
        p.drawPolyline(QPolygonF({{6, 9}, {12, 15}, {18, 9}}));
        break;
    }
}

} // namespace

const ColorScheme& schemeOf(const QPalette& palette) {
    static const ColorScheme light = ColorScheme::fromSeed(AppTheme::seedColor, Brightness::light);
    static const ColorScheme dark = ColorScheme::fromSeed(AppTheme::seedColor, Brightness::dark);
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? dark : light;
}

QColor successGreen(const ColorScheme& scheme) {
    return scheme.brightness == Brightness::dark ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32);
}

QColor alpha(QColor c, double opacity) {
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QColor over(const QColor& c, double opacity, const QColor& base) {
    const double a = opacity * c.alphaF();
    return QColor::fromRgbF(c.redF() * a + base.redF() * (1 - a), c.greenF() * a + base.greenF() * (1 - a),
                            c.blueF() * a + base.blueF() * (1 - a));
}

QFont font(const QFont& base, qreal pixelSize, int weight) {
    QFont f = base;
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& rect, const QColor& color, qreal rotation) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center());
    if (rotation != 0)
        painter.rotate(rotation);
    const qreal scale = std::min(rect.width(), rect.height()) / 24.0;
    painter.scale(scale, scale);
    painter.translate(-12, -12);
    draw(painter, glyph, color);
    painter.restore();
}

QIcon icon(Glyph glyph, const QPalette& palette) {
    return QIcon(new GlyphIconEngine(glyph, palette.color(QPalette::WindowText),
                                     palette.color(QPalette::Disabled, QPalette::WindowText)));
}

} // namespace profile_look
