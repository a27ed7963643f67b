/*
 * Paints the whole tile by hand and leaves clicks, key presses and the pressed state to
 * QAbstractButton. Hover and compact mode are plain flags read by the next paint, so each change
 * requests a repaint.
 */
#include "features/profile/add/fix_button.h"

#include <QPainter>
#include <QPainterPath>

FixButton::FixButton(Glyph glyph, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , glyph_(glyph) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The row shares out the width, while the height is fixed from outside by the sheet's
    // resizeEvent().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FixButton::setCompact(bool compact) {
    compact_ = compact;
    update();
}

void FixButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FixButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FixButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = profile_look::schemeOf(palette());
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(panel, 18, 18);
    // Pressed is tested first, as a pressed tile is usually hovered too.
    if (isDown())
        p.fillPath(shape, profile_look::alpha(scheme.onSurface, 0.12));
    else if (hovered_)
        p.fillPath(shape, profile_look::alpha(scheme.onSurface, 0.08));
    p.setPen(hasFocus() ? QPen(scheme.primary, 2) : QPen(scheme.outlineVariant, 1));
    p.drawPath(shape);

    const qreal iconSize = compact_ ? 32 : 40;
    const qreal gap = compact_ ? 4 : 8;
    const QFont label = profile_look::font(font(), 14, 500);
    const qreal textHeight = QFontMetricsF(label).height();
    // Centres icon, gap and label as one block: a height of 179 with a 20 high label leaves (179 -
    // 40 - 8 - 20) / 2 = 55.5 above.
    const qreal top = (height() - iconSize - gap - textHeight) / 2;
    profile_look::paintGlyph(p, glyph_, QRectF((width() - iconSize) / 2, top, iconSize, iconSize), scheme.primary);
    p.setFont(label);
    p.setPen(scheme.onSurface);
    const QRectF textRect(8, top + iconSize + gap, width() - 16, textHeight);
    p.drawText(textRect, Qt::AlignCenter, QFontMetricsF(label).elidedText(text(), Qt::ElideRight, textRect.width()));
}
