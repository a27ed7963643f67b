/*
 * Paints a rounded, tinted box whose strength is the value of a single transition. setStrong()
 * picks the target, a change of the value asks for a repaint, and the paint derives both alphas
 * from the value at that moment.
 */
#include "features/proxy/widget/keep_top/keep_tags_tray.h"

#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "core/widget/transition.h"

#include <QPainter>

ChosenTrayBox::ChosenTrayBox(platform::ProviderContainer& container, QWidget* parent)
    : QFrame(parent), tint_(new Transition(container, tintTime, 0, QEasingCurve::OutCubic, this)) {
    setObjectName(QStringLiteral("chosenTray"));
    // The overload without arguments is named because update() has several; the value the signal
    // carries is dropped.
    connect(tint_, &Transition::changed, this, qOverload<>(&QWidget::update));
}

void ChosenTrayBox::setStrong(bool strong) {
    tint_->moveTo(strong ? 1 : 0);
}

void ChosenTrayBox::holdStill() {
    tint_->setReduced(true);
}

double ChosenTrayBox::strength() const {
    return tint_->value();
}

void ChosenTrayBox::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = currentScheme(palette());
    const double strong = tint_->value();
    QColor fill = scheme.primary;
    // Halfway, at 0.5, the fill alpha is 0.04 + 0.03 = 0.07 and the border's is 0.08 + 0.07 =
    // 0.15.
    fill.setAlphaF(0.04 + 0.06 * strong);
    QColor border = scheme.primary;
    border.setAlphaF(0.08 + 0.14 * strong);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // Half a pixel in on each side keeps the 1 px border wholly inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), material::cardRadius, material::cardRadius);
}
