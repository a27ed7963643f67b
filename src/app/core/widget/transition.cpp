/*
 * Values are animated by timers on a clock, each frame scheduling the next. The handle in timer_
 * doubles as the state: while it is set, something is moving. Positions are computed from the
 * clock's time and not by counting frames, so a late frame loses no ground. When built from a
 * container, both classes also follow the reduce-animations preference, through a subscription
 * that first fires during construction.
 */
#include "core/widget/transition.h"

#include "core/preferences/preferences.h"
#include "core/utils/clock_provider.h"

#include <algorithm>

Transition::Transition(platform::ProviderContainer& container, std::chrono::milliseconds duration, double value,
                       QEasingCurve curve, QObject* parent)
    : Transition(container.read(clockProvider), duration, value, std::move(curve), parent) {
    subscriptions_.push_back(container.listen(
        Preferences::reduceAnimations, [this](bool reduce) { setReduced(reduce); }, {.fireImmediately = true}));
}

Transition::Transition(platform::Clock* clock, std::chrono::milliseconds duration, double value, QEasingCurve curve,
                       QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , duration_(duration)
    , curve_(std::move(curve))
    , from_(value)
    , to_(value)
    , value_(value) {}

Transition::~Transition() = default;

qint64 Transition::nowMs() const {
    return clock_ ? clock_->now().toMSecsSinceEpoch() : 0;
}

void Transition::moveTo(double to) {
    // Restarting a move that already heads for this target would reset its start time and stretch
    // it.
    if (to == to_ && (running() || value_ == to))
        return;
    if (reduced_ || !clock_ || duration_.count() <= 0) {
        jumpTo(to);
        return;
    }
    // Starts from the current value, so a reversal does not jump: at 0.6 of an opening, moveTo(0)
    // runs from 0.6 to 0 over the full duration. A timer already pending is kept, and its frame
    // works with the new start.
    from_ = value_;
    to_ = to;
    startedMs_ = nowMs();
    if (!timer_)
        timer_ = clock_->schedule(std::min(frameInterval, duration_), [this] { frame(); });
}

void Transition::jumpTo(double to) {
    timer_.reset();
    from_ = to_ = to;
    if (value_ == to)
        return;
    value_ = to;
    Q_EMIT changed(value_);
}

void Transition::setReduced(bool reduced) {
    reduced_ = reduced;
    // A move under way lands on its target instead of stopping halfway.
    if (reduced && running())
        jumpTo(to_);
}

void Transition::frame() {
    // Released first: the handle is the one running this callback.
    auto running = std::move(timer_);
    const qint64 elapsed = nowMs() - startedMs_;
    // A clock set back gives a negative elapsed time, which counts as 0 here.
    const double t = std::clamp(double(elapsed) / double(duration_.count()), 0.0, 1.0);
    // At the end the target is assigned as it is, so rounding in the curve cannot leave 0.9999
    // where a listener tests for 1. The next wait is the shorter of a frame and the time left: 192
    // ms into a 200 ms move it is 8 ms.
    value_ = t >= 1 ? to_ : from_ + (to_ - from_) * curve_.valueForProgress(t);
    // The last frame falls on the end itself.
    if (t < 1)
        timer_ = clock_->schedule(std::min(frameInterval, std::chrono::milliseconds(duration_.count() - elapsed)),
                                  [this] { frame(); });
    // Emitted last, when timer_ already says whether more frames follow, so a listener may start
    // another move from here.
    Q_EMIT changed(value_);
}

// A period below 1 ms is raised to 1, because phase() divides by it.
Spin::Spin(platform::ProviderContainer& container, std::chrono::milliseconds period, QObject* parent)
    : QObject(parent)
    , clock_(container.read(clockProvider))
    , period_(std::max(period, std::chrono::milliseconds(1))) {
    subscriptions_.push_back(container.listen(
        Preferences::reduceAnimations,
        [this](bool reduce) {
            reduced_ = reduce;
            follow();
        },
        {.fireImmediately = true}));
}

Spin::~Spin() = default;

qint64 Spin::nowMs() const {
    return clock_ ? clock_->now().toMSecsSinceEpoch() : 0;
}

void Spin::setRunning(bool running) {
    if (running == running_)
        return;
    running_ = running;
    follow();
}

// With a period of 1000 ms and the clock at 12345 ms the phase is 0.345.
double Spin::phase() const {
    if (!moving())
        return 0;
    // Anchored to the clock, not to the start: a spinner stopped and started again (a view hidden for a moment, a
    // widget moved to a new parent) goes on where it would have been, and spinners turn together.
    return double(nowMs() % period_.count()) / double(period_.count());
}

// Frames start and stop here alone; setRunning and the preference listener record their flag and
// then call this. Comparing with moving() keeps a call that changes nothing from emitting.
void Spin::follow() {
    const bool move = running_ && !reduced_ && clock_;
    if (move == moving())
        return;
    if (move) {
        timer_ = clock_->schedule(Transition::frameInterval, [this] { frame(); });
    } else {
        timer_.reset();
    }
    Q_EMIT changed();
}

void Spin::frame() {
    // Released first: the handle is the one running this callback.
    auto running = std::move(timer_);
    // Scheduled before the emit, so a listener that stops the spinner finds a timer to clear.
    timer_ = clock_->schedule(Transition::frameInterval, [this] { frame(); });
    Q_EMIT changed();
}
