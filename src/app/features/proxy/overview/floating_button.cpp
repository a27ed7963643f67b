/*
 * Draws a round-cornered button through a cached picture. paintEvent() compares a key of palette,
 * pixel ratio, size and interaction state with the one last painted, calls paintLook() only when
 * they differ, and then copies the picture. Glyph and side are not in the key, as only the
 * constructor sets them.
 */
#include "features/proxy/overview/floating_button.h"

#include "core/theme/widget/current_scheme.h"

#include <QPainter>

FloatingButton::FloatingButton(Glyph glyph, int side, int glyphSize, const QString& toolTip, QWidget* parent)
    : QAbstractButton(parent)
    , glyph_(glyph)
    , side_(side)
    , glyphSize_(glyphSize) {
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void FloatingButton::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    // One bit each: hovered 1, pressed 2, focused 4, so hovered and pressed gives 3. The initial
    // state of -1 matches none, which forces the first painting.
    const LookKey key{palette().cacheKey(), dpr, size(), int(underMouse()) | int(isDown()) << 1 | int(hasFocus()) << 2};
    if (!(key == lookKey_)) {
        // Sized in device pixels: 56 at a ratio of 1.5 makes 84. Setting the ratio lets
        // paintLook() keep logical coordinates.
        look_ = QPixmap(size() * dpr);
        look_.setDevicePixelRatio(dpr);
        look_.fill(Qt::transparent);
        QPainter into(&look_);
        paintLook(into, QRectF(rect()));
        lookKey_ = key;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, look_);
}

void FloatingButton::paintLook(QPainter& painter, const QRectF& area) const {
    const ColorScheme scheme = currentScheme(palette());
    painter.setRenderHint(QPainter::Antialiasing);
    // The extra pixel at the bottom is for the shadow: at 56 px the box ends at 54 and the shadow,
    // 1.5 lower, at 55.5, still inside the picture.
    const QRectF box = area.adjusted(1, 1, -1, -2);
    const double radius = side_ >= 56 ? 16 : 12;
    // A soft shadow under the container.
    painter.setPen(Qt::NoPen);
    QColor shadow = scheme.shadow;
    shadow.setAlphaF(0.18);
    painter.setBrush(shadow);
    painter.drawRoundedRect(box.translated(0, 1.5), radius, radius);
    painter.setBrush(scheme.primaryContainer);
    painter.drawRoundedRect(box, radius, radius);
    if (underMouse() || isDown()) {
        QColor layer = scheme.onPrimaryContainer;
        layer.setAlphaF(isDown() ? 0.12 : 0.08);
        painter.setBrush(layer);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(scheme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen and more, the 2 px ring stays within the container's edge.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    const qreal dpr = devicePixelRatioF();
    const QSize device = QSize(glyphSize_, glyphSize_) * dpr;
    QPixmap glyph = AppIcons::pixmap(glyph_, device, scheme.onPrimaryContainer);
    glyph.setDevicePixelRatio(dpr);
    painter.drawPixmap(QPointF(box.center().x() - glyphSize_ / 2.0, box.center().y() - glyphSize_ / 2.0), glyph);
}
