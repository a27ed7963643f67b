/*
 * Supplies the shared painting helpers of the profile widgets: the colour scheme that fits a
 * palette, colour mixing, fonts and tinted glyphs. Apart from two cached schemes the functions
 * keep no state, so they can be called in any order.
 */
#include "features/profile/widget/profile_look.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QPaintDevice>

namespace profile_look {

// Both schemes are built on first use and live until exit, so the returned reference may be kept.
const ColorScheme& schemeOf(const QPalette& palette) {
    static const ColorScheme light = ColorScheme::fromSeed(AppTheme::seedColor, Brightness::light);
    static const ColorScheme dark = ColorScheme::fromSeed(AppTheme::seedColor, Brightness::dark);
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? dark : light;
}

QColor successGreen(const ColorScheme& scheme) {
    return scheme.brightness == Brightness::dark ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32);
}

// Multiplies the alpha c already has: 0.5 at opacity 0.5 gives 0.25.
QColor alpha(QColor c, double opacity) {
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

// The result is opaque: black at 0.12 over white gives 0.88 in each channel.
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
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rendered in device pixels: a 24 px rect at scale 2 needs a 48 px pixmap.
    QPixmap pixmap = AppIcons::pixmap(glyph, (rect.size() * scale).toSize(), color);
    pixmap.setDevicePixelRatio(scale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // With the origin at the centre, the rotation leaves the glyph in place.
    painter.translate(rect.center());
    if (rotation != 0)
        painter.rotate(rotation);
    painter.drawPixmap(QRectF(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height()), pixmap,
                       QRectF(pixmap.rect()));
    painter.restore();
}

} // namespace profile_look
