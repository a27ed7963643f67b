/*
 * Draws a thin rounded bar as a track with up to two segments over it, both starting at the same
 * edge. A call to show turns counts into two shares and hands them to two transitions, whose
 * change signals repaint the widget, so paintEvent reads the values as they stand at that moment.
 * The busy state takes over the drawing: paintEvent then shows a sweep or a still bar and leaves
 * the shares out, though they keep being updated underneath.
 */
#include "features/proxy/widget/keep_top/keep_top_run_bar.h"

#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/busy_indicator.h"
#include "core/widget/ambient/ambient_loop.h"
#include "core/widget/transition.h"
#include "features/proxy/keep_top/keep_top_footer_state.h"

#include <QPainter>

#include <optional>
#include <utility>

KeepTopRunBar::KeepTopRunBar(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , back_(new Transition(container, shareTime, 0, QEasingCurve::OutCubic, this))
    , front_(new Transition(container, shareTime, 0, QEasingCurve::OutCubic, this)) {
    setObjectName(QStringLiteral("runBar"));
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (auto* moving : {back_, front_})
        connect(moving, &Transition::changed, this, qOverload<>(&QWidget::update));
}

void KeepTopRunBar::show(int shown, int target, int total, bool busy, std::optional<Tally> tally) {
    // With a tally the back share counts failed and working together, because the front segment is
    // painted over its start. With 3 failed and 5 working of 20, the back is asked for 8 and the
    // front for 5, so the stretch left visible is the failed part.
    const double back = tally ? runBarShare(tally->counts.failed + tally->counts.working, total) : runBarShare(target, total);
    const double front = tally ? runBarShare(tally->counts.working, total) : runBarShare(shown, total);
    // The first shares, and a tally's, are drawn at once; so is the change between the two kinds of bar.
    const bool atOnce = !shownOnce_ || tally || tally_.has_value() != tally.has_value();
    for (auto [moving, share] : {std::pair{back_, back}, std::pair{front_, front}}) {
        if (atOnce)
            moving->jumpTo(share);
        else
            moving->moveTo(share);
    }
    shownOnce_ = true;
    tally_ = std::move(tally);
    // Repeated calls with the same busy value leave the running loop alone, so the sweep does not
    // start over.
    if (busy != busy_) {
        busy_ = busy;
        // The loop holds a clock subscription only while busy.
        delete std::exchange(sweep_, nullptr);
        if (busy)
            sweep_ = new AmbientLoop(container_, sweepPeriod, this);
    }
    // A new tally colour or busy state can come without any share moving, so the repaint is asked
    // for here as well.
    update();
}

double KeepTopRunBar::backShare() const {
    return back_->value();
}

double KeepTopRunBar::frontShare() const {
    return front_->value();
}

bool KeepTopRunBar::sweeping() const {
    return sweep_ && sweep_->moving();
}

void KeepTopRunBar::paintEvent(QPaintEvent*) {
    std::optional<AmbientLoop::PaintScope> measured;
    // The scope object lives until paintEvent returns, so it spans the whole drawing of a sweeping
    // frame, the early return included.
    if (sweeping())
        measured.emplace(*sweep_);
    const ColorScheme scheme = currentScheme(palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    const double radius = track.height() / 2;
    painter.setBrush(scheme.surfaceContainerHighest);
    painter.drawRoundedRect(track, radius, radius);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A segment from `from` to `to` (fractions of the bar from its start edge).
    const auto part = [&](double from, double to, QColor colour) {
        if (to <= from)
            return;
        // Right to left the segment is mirrored: from 0 to 0.25 gives a left edge of 0.75, so it
        // fills the last quarter.
        const double left = rtl ? 1 - to : from;
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(track.width() * left, 0, track.width() * (to - from), track.height()), radius,
                                radius);
    };
    if (busy_) {
        if (sweeping()) {
            const auto [from, to] = BusyIndicator::barSegment(sweep_->phase());
            part(from, to, scheme.primary);
        } else {
            QColor primary = scheme.primary;
            primary.setAlphaF(0.5);
            part(0, 1, primary);
        }
        return;
    }
    QColor back = tally_ ? scheme.error : scheme.primary;
    back.setAlphaF(tally_ ? 0.55 : 0.28);
    part(0, back_->value(), back);
    part(0, front_->value(), tally_ ? tally_->colour : scheme.primary);
}
