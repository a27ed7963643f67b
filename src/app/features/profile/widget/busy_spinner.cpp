/*
 * Draws a turning three-quarter ring whose angle comes from an endlessly looping animation, which
 * runs while the widget is shown and rests while it is hidden.
 */
#include "features/profile/widget/busy_spinner.h"

#include "features/profile/widget/profile_look.h"

#include <QPainter>
#include <QVariantAnimation>

BusySpinner::BusySpinner(int diameter, QWidget* parent)
    : QWidget(parent)
    , diameter_(diameter)
    , turning_(new QVariantAnimation(this)) {
    setFixedSize(diameter, diameter);
    turning_->setStartValue(0.0);
    turning_->setEndValue(360.0);
    turning_->setDuration(1100);
    turning_->setLoopCount(-1);
    connect(turning_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toReal();
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(2.0, diameter_ / 10.0);
    const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    painter.setPen(QPen(profile_look::schemeOf(palette()).primary, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the minus sign makes the
    // ring turn clockwise: at 90 degrees the arc starts at -1440 and spans 4320.
    painter.drawArc(ring, qRound(-angle_ * 16), 270 * 16);
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    turning_->start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turning_->stop();
}
