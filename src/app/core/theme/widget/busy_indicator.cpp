/*
 * Paints an endless progress indicator, either a bar with a travelling segment or a turning arc.
 * One looping animation runs from 0 to 1 while the widget is shown; each step asks for a repaint,
 * and paintEvent works out the whole picture from the current value. Nothing else is kept between
 * frames.
 */
#include "core/theme/widget/busy_indicator.h"

#include "core/theme/widget/material_style.h"

#include <QApplication>
#include <QPainter>

namespace {
// Shared by all indicators. It is read when one is shown and again at each paint, so setting it
// neither starts nor stops an animation by itself.
bool animatedIndicators = true;
constexpr int sweepMs = 1800;
} // namespace

BusyIndicator::BusyIndicator(Shape shape, QWidget* parent)
    : QWidget(parent)
    , shape_(shape) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(sweepMs);
    // A loop count of -1 repeats until stopped, which hideEvent does so that a hidden indicator
    // causes no work.
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (shape == Shape::bar)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BusyIndicator::setAnimated(bool animated) {
    animatedIndicators = animated;
}

QSize BusyIndicator::sizeHint() const {
    return shape_ == Shape::bar ? QSize(160, 4) : QSize(24, 24);
}

std::pair<double, double> BusyIndicator::barSegment(double t) {
    // The segment is 40 % long and travels from before the start to past the end.
    const double head = -0.4 + 1.8 * t;
    // Clamping cuts off what lies outside the bar. At t = 0.5 the segment covers 0.5 to 0.9; at t
    // = 0 and t = 1 it is empty, so the jump back to the start can't be seen.
    return {std::clamp(head, 0.0, 1.0), std::clamp(head + 0.4, 0.0, 1.0)};
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (animatedIndicators)
        animation_.start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    animation_.stop();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    // The cast gives null under any other application style, and the palette then supplies the
    // colours.
    const auto* style = qobject_cast<MaterialStyle*>(QApplication::style());
    const QColor primary = style ? style->scheme().primary : palette().color(QPalette::Highlight);
    const QColor track = style ? style->scheme().secondaryContainer : palette().color(QPalette::Midlight);
    // With animation off, a fixed 0.45 gives a still picture with the bar's segment in view, from
    // 0.41 to 0.81.
    const double t = animatedIndicators ? animation_.currentValue().toDouble() : 0.45;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (shape_ == Shape::bar) {
        const QRectF bar(0, (height() - 4) / 2.0, width(), 4);
        painter.setBrush(track);
        painter.drawRoundedRect(bar, 2, 2);
        auto [from, to] = barSegment(t);
        // Mirrors the segment and swaps its ends so that from stays the smaller: 0.5 to 0.9
        // becomes 0.1 to 0.5.
        if (layoutDirection() == Qt::RightToLeft)
            std::tie(from, to) = std::pair{1 - to, 1 - from};
        if (to > from) {
            painter.setBrush(primary);
            painter.drawRoundedRect(QRectF(bar.left() + from * bar.width(), bar.top(), (to - from) * bar.width(), 4),
                                    2, 2);
        }
        return;
    }
    const double side = std::min(width(), height());
    const double stroke = side / 8;
    // The pen straddles the ring's line, so the ring is inset by half a stroke to keep it inside
    // the widget. At 24 by 24 the stroke is 3 and the ring 21 across, starting at 1.5.
    const QRectF ring(stroke / 2 + (width() - side) / 2, stroke / 2 + (height() - side) / 2, side - stroke,
                      side - stroke);
    painter.setPen(QPen(primary, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, and negative ones run clockwise. The start
    // makes two whole turns per sweep, so t = 1 looks the same as t = 0 and the loop has no jump;
    // a fractional number of turns would show one.
    const int start = int(-t * 360 * 16 * 2);
    painter.drawArc(ring, start, 270 * 16);
}
