/*
 * Paints a rounded placeholder box and, in the animated variant, a soft band of light crossing it.
 * The variant lets the base class paint the plain box first and then lays a gradient over it,
 * placed by the loop's phase. The loop schedules the repaints, so no time is kept here; while it
 * is still, the plain box is all that is painted.
 */
#include "core/widget/ambient/skeleton.h"

#include "core/theme/widget/current_scheme.h"
#include "core/widget/ambient/ambient_loop.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The band's turn (in radians, as the loops have always drawn it) and its width as a share of the box.
constexpr double shimmerAngle = 45.0;
constexpr double bandShare = 0.35;

} // namespace

Skeleton::Skeleton(double width, double height, QWidget* parent)
    : QWidget(parent)
    , width_(width)
    , height_(height) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize Skeleton::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(width_)), static_cast<int>(std::ceil(height_)));
}

// The asked size is an upper limit and shrinks with the widget. A box 100 wide starts at x = 20 in
// a widget 140 wide, and fills a widget 80 wide from x = 0.
QRectF Skeleton::box() const {
    const double w = std::min<double>(width_, width());
    const double h = std::min<double>(height_, height());
    return QRectF((width() - w) / 2.0, (height() - h) / 2.0, w, h);
}

void Skeleton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::PlaceholderText);
    fill.setAlphaF(0.16f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box(), 8, 8);
}

// The loop takes this widget as its QObject parent, so it is deleted with the widget and needs no
// destructor here.
ShimmerSkeleton::ShimmerSkeleton(platform::ProviderContainer& container, double width, double height, QWidget* parent)
    : Skeleton(width, height, parent)
    , loop_(new AmbientLoop(container, std::chrono::seconds(1), this)) {
    // The sweep repaints only this box.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool ShimmerSkeleton::moving() const {
    return loop_->moving();
}

void ShimmerSkeleton::paintEvent(QPaintEvent* event) {
    const AmbientLoop::PaintScope measured(*loop_);
    // The base class's painter has ended when this returns, so a second painter may be opened on
    // the widget below.
    Skeleton::paintEvent(event);
    if (!loop_->moving())
        return;
    const QRectF rect = box();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, 8, 8);
    painter.setClipPath(clip);
    // The band's axis, turned by the shimmer angle; its progress across the box is the phase.
    const QPointF axis(std::cos(shimmerAngle), std::sin(shimmerAngle));
    // The box's extent along the axis. The angle is in radians, so cos is about 0.525 and sin
    // about 0.851: a box of 100 × 20 gives 52.5 + 17.0 = 69.5.
    const double reach = std::abs(axis.x()) * rect.width() + std::abs(axis.y()) * rect.height();
    const double band = reach * bandShare;
    // The band's centre runs from one band width before the box to one behind it. With a reach of
    // 69.5 the band is 24.3 wide and travels from -24.3 to 93.9, so it is wholly outside when the
    // phase wraps and no jump shows.
    const double travel = -band + loop_->phase() * (reach + 2 * band);
    const QPointF origin = rect.center() - axis * (reach / 2.0);
    const QPointF from = origin + axis * (travel - band / 2.0);
    const QPointF to = origin + axis * (travel + band / 2.0);
    QColor highlight = currentScheme(palette()).secondary;
    QColor clear = highlight;
    clear.setAlphaF(0);
    highlight.setAlphaF(0.35f);
    QLinearGradient gradient(from, to);
    // Beyond its two ends the gradient continues with the end colours, which are transparent, so
    // filling the whole box paints just the band.
    gradient.setColorAt(0, clear);
    gradient.setColorAt(0.5, highlight);
    gradient.setColorAt(1, clear);
    painter.fillRect(rect, gradient);
}
