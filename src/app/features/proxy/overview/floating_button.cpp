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
    const ColorScheme scheme = currentScheme(palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -2);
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
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    const QSize device = QSize(glyphSize_, glyphSize_) * devicePixelRatioF();
    QPixmap glyph = AppIcons::pixmap(glyph_, device, scheme.onPrimaryContainer);
    glyph.setDevicePixelRatio(devicePixelRatioF());
    painter.drawPixmap(QPointF(box.center().x() - glyphSize_ / 2.0, box.center().y() - glyphSize_ / 2.0), glyph);
}
