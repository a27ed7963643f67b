/*
 * Paints a tile with an icon and label above a body that is a spinner, a value, a cross or a hint,
 * and turns presses and keys into a tap or hold callback. A new look goes through setLook, which
 * keeps the old one as the outgoing body and restarts a transition from 0 to 1; paintEvent draws
 * both with opposite opacities until the transition ends and drops the old one. The spinner runs
 * only while the look is testing and the widget is visible, so it is brought up to date on each
 * new look, show and hide.
 */
#include "features/proxy/widget/measurement_tile.h"

#include "core/theme/widget/current_scheme.h"
#include "core/widget/transition.h"
#include "features/proxy/model/proxy_tile_look.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// What the 30 px slot shows: a change of it cross-fades, a change of colour alone does not.
bool sameBody(const MeasurementTile::Look& a, const MeasurementTile::Look& b) {
    if (a.testing || b.testing)
        return a.testing == b.testing;
    // The checks follow the order in which paintBody picks a body: testing first, then a value,
    // then failure or hint. A value hides the failed mark, so a change of that flag beside the
    // same value is no new body.
    if (a.value || b.value)
        return a.value == b.value && a.unit == b.unit;
    return a.failed == b.failed && (a.failed || a.hint == b.hint);
}

} // namespace

MeasurementTile::MeasurementTile(platform::ProviderContainer& container, Look look, std::function<void()> tap,
                                 std::function<void()> hold, QWidget* parent)
    : QWidget(parent)
    , look_(std::move(look))
    , tap_(std::move(tap))
    , hold_(std::move(hold))
    , crossFade_(new Transition(container, std::chrono::milliseconds(crossFadeMs), 1, QEasingCurve::Linear, this))
    , spin_(new Spin(container, std::chrono::milliseconds(spinPeriodMs), this)) {
    // The fixed parts need 75 px: 12 px above and below, 21 px down to the body and its 30 px
    // slot.
    setMinimumHeight(76);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(look_.label + u' ' + look_.value.value_or(look_.hint));
    press_.setSingleShot(true);
    press_.setInterval(500);
    // Fires when the button has been down for 500 ms, so the hold action comes while it is still
    // pressed.
    connect(&press_, &QTimer::timeout, this, [this] {
        held_ = true;
        if (hold_)
            hold_();
    });
    // Once the new body is fully in, the old look is released and paintEvent draws a single body
    // again.
    connect(crossFade_, &Transition::changed, this, [this](double shown) {
        if (shown >= 1)
            outgoing_.reset();
        update();
    });
    connect(spin_, &Spin::changed, this, qOverload<>(&QWidget::update));
}

void MeasurementTile::setLook(Look look, std::function<void()> tap, std::function<void()> hold) {
    tap_ = std::move(tap);
    hold_ = std::move(hold);
    // This must run before look_ is replaced, as the outgoing body is copied from it. With a fade
    // at 0.3 the earlier outgoing look is kept and the barely visible one is skipped; at 0.7 the
    // current look becomes the outgoing one.
    if (!sameBody(look_, look)) {
        // Mid-fade the old body leaves as it stood; the newest body comes in from nothing.
        if (!outgoing_ || crossFade_->value() >= 0.5)
            outgoing_ = look_;
        crossFade_->jumpTo(0);
        crossFade_->moveTo(1);
    }
    look_ = std::move(look);
    setAccessibleName(look_.label + u' ' + look_.value.value_or(look_.hint));
    followSpin();
    update();
}

void MeasurementTile::followSpin() {
    // isVisible is also false when a parent is hidden, so an arc nobody can see does not keep
    // turning.
    spin_->setRunning(look_.testing && isVisible());
}

void MeasurementTile::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followSpin();
}

void MeasurementTile::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followSpin();
}

double MeasurementTile::bodyShown() const {
    return crossFade_->value();
}

double MeasurementTile::spinPhase() const {
    return spin_->phase();
}

bool MeasurementTile::spinning() const {
    return spin_->moving();
}

void MeasurementTile::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = currentScheme(palette());
    const bool hasValue = look_.value.has_value();
    // Failure wins over everything, then a tile without a value takes the primary colour; the
    // look's own colour counts only with a value.
    const QColor accent = look_.failed ? scheme.error : !hasValue ? scheme.primary : look_.color;
    const bool faded = look_.cached && hasValue;
    // A remembered value and an untested tile get the weaker tint of 0.06; a fresh value or a
    // failure gets 0.12.
    const double strength = faded || (!hasValue && !look_.failed) ? 0.06 : 0.12;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(blended(accent, strength, scheme.surfaceContainerHigh));
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
    if (hasFocus()) {
        painter.setPen(QPen(scheme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 15, 15);
    }
    const QRectF inner = QRectF(rect()).adjusted(6, 12, -6, -12);
    // Icon and label.
    QFont small = font();
    small.setPixelSize(12);
    const QFontMetricsF metrics(small);
    // 19 is the 15 px icon plus its 4 px gap. A longer label is cut to the remaining width and
    // elided, so icon and label stay centred together inside the tile.
    const double labelWidth = std::min(metrics.horizontalAdvance(look_.label), inner.width() - 19);
    const double top = inner.top();
    const double left = inner.center().x() - (15 + 4 + labelWidth) / 2;
    painter.setOpacity(faded ? 0.45 : 1);
    QPixmap icon = AppIcons::pixmap(look_.glyph, QSize(15, 15) * devicePixelRatioF(), accent);
    icon.setDevicePixelRatio(devicePixelRatioF());
    painter.drawPixmap(QPointF(left, top + 1), icon);
    painter.setOpacity(1);
    painter.setFont(small);
    painter.setPen(scheme.onSurfaceVariant);
    painter.drawText(QRectF(left + 19, top, labelWidth, 17), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(look_.label, Qt::ElideRight, labelWidth));
    // The body in its 30 px slot.
    const QRectF body(inner.left(), top + 21, inner.width(), 30);
    const double shown = crossFade_->value();
    if (outgoing_ && shown < 1)
        paintBody(painter, *outgoing_, body, 1 - shown);
    paintBody(painter, look_, body, shown);
}

void MeasurementTile::paintBody(QPainter& painter, const Look& look, const QRectF& body, double opacity) const {
    if (opacity <= 0)
        return;
    const ColorScheme scheme = currentScheme(palette());
    const bool hasValue = look.value.has_value();
    painter.setOpacity(opacity);
    if (look.testing) {
        // A quarter open, turning once a second while it may move.
        painter.setPen(QPen(scheme.primary, 2.4, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // Subtracting makes the arc turn clockwise: phase 0 starts at 90 degrees, the top, and
        // phase 0.25 at 0 degrees.
        const int start = 90 * 16 - qRound(spin_->phase() * 360 * 16);
        painter.drawArc(QRectF(body.center().x() - 11, body.center().y() - 11, 22, 22), start, 270 * 16);
        return;
    }
    if (!hasValue) {
        if (look.failed) {
            QPixmap cross = AppIcons::pixmap(Glyph::close, QSize(24, 24) * devicePixelRatioF(), scheme.error);
            cross.setDevicePixelRatio(devicePixelRatioF());
            painter.drawPixmap(body.center() - QPointF(12, 12), cross);
            return;
        }
        painter.setPen(scheme.primary);
        painter.drawText(body, Qt::AlignCenter, look.hint);
        return;
    }
    QFont small = font();
    small.setPixelSize(12);
    const QFontMetricsF metrics(small);
    QFont big = font();
    big.setPixelSize(20);
    big.setBold(true);
    const QFontMetricsF bigMetrics(big);
    // The space belongs to the unit, so it is measured in the small font and counts in the width
    // used for centring.
    const QString unit = u' ' + look.unit;
    const double width = bigMetrics.horizontalAdvance(*look.value) + metrics.horizontalAdvance(unit);
    double x = body.center().x() - width / 2;
    // The dimming of a cached value multiplies with the fade: halfway in, it is drawn at 0.5 *
    // 0.45 = 0.225.
    painter.setOpacity(opacity * (look.cached ? 0.45 : 1));
    // "12 Mbps" reads left to right in every language (right to left the unit's space fell on its far side).
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.setFont(big);
    painter.setPen(look.color);
    painter.drawText(QRectF(x, body.top(), bigMetrics.horizontalAdvance(*look.value) + 1, body.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, *look.value);
    x += bigMetrics.horizontalAdvance(*look.value);
    painter.setFont(small);
    painter.setPen(scheme.onSurfaceVariant);
    painter.drawText(QRectF(x, body.top() + 3, metrics.horizontalAdvance(unit) + 1, body.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, unit);
    // The painter is shared with the rest of paintEvent, which may draw a second body after this
    // one, so the direction is put back.
    painter.setLayoutDirection(layoutDirection());
}

void MeasurementTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    held_ = false;
    press_.start();
}

void MeasurementTile::mouseReleaseEvent(QMouseEvent* event) {
    // The timer is no longer active once the hold has fired, so letting go after a long press ends
    // here and does not tap as well.
    if (event->button() != Qt::LeftButton || !press_.isActive())
        return;
    press_.stop();
    // Dragging off the tile before letting go cancels the tap.
    if (!held_ && rect().contains(event->position().toPoint()))
        runTap();
}

void MeasurementTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        runTap();
    else if (event->key() == Qt::Key_Menu && hold_)
        hold_();
    else
        QWidget::keyPressEvent(event);
}

void MeasurementTile::runTap() {
    // While a test runs a tap does nothing, so it cannot start a second one; an empty tap marks a
    // tile that cannot be tested.
    if (!look_.testing && tap_)
        tap_();
}
