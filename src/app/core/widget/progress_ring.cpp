/*
 * Draws the ring from two animations: spin_ turns angle_ while target_ is empty, and move_ carries
 * shown_ towards target_ when there is a value. setValue() picks between them, syncSpin() starts
 * or stops the spinning when the value or the visibility changes, and paintEvent() only reads the
 * results.
 */
#include "core/widget/progress_ring.h"

#include <QPainter>
#include <QPainterPath>

namespace {
bool animationsOn = true;
}

ProgressRing::ProgressRing(int diameter, qreal stroke, QWidget* parent)
    : QWidget(parent)
    , diameter_(diameter)
    , stroke_(stroke) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
    spin_.setStartValue(0.0);
    spin_.setEndValue(360.0);
    spin_.setDuration(1000);
    spin_.setLoopCount(-1);
    connect(&spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toReal();
        update();
    });
    move_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&move_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.toReal();
        update();
    });
}

void ProgressRing::setAnimationsEnabled(bool enabled) {
    animationsOn = enabled;
}

void ProgressRing::setValue(std::optional<qreal> value) {
    if (value)
        value = std::clamp<qreal>(*value, 0, 1);
    // The same value again must not restart a move under way.
    if (value == target_)
        return;
    const bool wasSpinning = !target_;
    target_ = value;
    move_.stop();
    if (target_) {
        // Coming from spinning there is no earlier arc to move from, so the value is shown at
        // once.
        if (wasSpinning || !animationsOn || valueDuration_ <= 0) {
            shown_ = *target_;
        } else {
            // Starts from what is shown, not from the old target, so an interrupted move goes on
            // without a jump.
            move_.setStartValue(shown_);
            move_.setEndValue(*target_);
            move_.setDuration(valueDuration_);
            move_.start();
        }
    }
    syncSpin();
    update();
}

void ProgressRing::setColors(QColor arc, QColor track) {
    arc_ = arc;
    track_ = track;
    update();
}

void ProgressRing::syncSpin() {
    if (!target_ && isVisible() && animationsOn) {
        if (spin_.state() != QAbstractAnimation::Running)
            spin_.start();
    } else {
        spin_.stop();
    }
}

void ProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncSpin();
}

void ProgressRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    syncSpin();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor arc = arc_.isValid() ? arc_ : palette().color(QPalette::Highlight);
    // Inset by half the stroke so the line stays inside the widget: a diameter of 40 with stroke 4
    // leaves a box of 36.
    const QRectF box = QRectF(rect()).adjusted(stroke_ / 2, stroke_ / 2, -stroke_ / 2, -stroke_ / 2);
    QPen pen(arc, stroke_, Qt::SolidLine, Qt::RoundCap);
    if (target_) {
        if (track_.isValid()) {
            QPen trackPen(track_, stroke_);
            painter.setPen(trackPen);
            painter.drawEllipse(box);
        }
        if (shown_ > 0) {
            painter.setPen(pen);
            // A value of 0.25 gives a span of -1440, which is 90 degrees clockwise from the top.
            painter.drawArc(box, 90 * 16, spanOf(shown_));
        }
        return;
    }
    painter.setPen(pen);
    // A three-quarter arc; subtracting the growing angle_ turns it clockwise.
    painter.drawArc(box, int((90 - angle_) * 16), -270 * 16);
}
