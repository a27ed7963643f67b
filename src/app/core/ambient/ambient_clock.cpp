/*
 * Drives the decorative loops from one timer that is armed again on each tick. Subscribing,
 * cancelling, a change of appSeen and a change of the load level all end in retime, which works
 * out the wanted interval and restarts the timer only when it differs. The motion, load and clock
 * objects are held by reference and must outlive this one.
 */
#include "core/ambient/ambient_clock.h"

#include "core/ambient/ambient_motion.h"
#include "core/ambient/frame_load.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

AmbientClock::Micros stopwatch() {
    // Shared because a std::function can be copied, and the copies must count from the same start.
    auto timer = std::make_shared<QElapsedTimer>();
    return [timer] {
        if (!timer->isValid())
            timer->start();
        return timer->nsecsElapsed() / 1000;
    };
}

} // namespace

AmbientClock::AmbientClock(AmbientMotion& motion, FrameLoad& load, platform::Clock& clock, Micros micros,
                           QObject* parent)
    : QObject(parent)
    , motion_(motion)
    , load_(load)
    , clock_(clock)
    , micros_(micros ? std::move(micros) : stopwatch()) {
    connect(&motion_.appSeen(), &ListenableFlag::changed, this, [this] { retime(); });
}

AmbientClock::~AmbientClock() {
    timer_.reset();
    if (measuring_)
        load_.unwatch();
}

AmbientClock::Cancel AmbientClock::subscribe(std::function<void()> onTick) {
    auto tick = std::make_shared<Tick>(Tick{subscriptionInterval, std::move(onTick)});
    ticks_.push_back(tick);
    retime();
    // The cancel function keeps neither the tick nor the clock alive, so calling it twice or after
    // the clock is gone does nothing.
    std::weak_ptr<Tick> weak = tick;
    return [this, weak, alive = QPointer<AmbientClock>(this)] {
        const auto subscribed = weak.lock();
        if (!alive || !subscribed)
            return;
        ticks_.remove(subscribed);
        retime();
    };
}

void AmbientClock::retime() {
    std::optional<std::chrono::milliseconds> wanted;
    if (motion_.appSeen().value() && !ticks_.empty()) {
        for (const auto& tick : ticks_)
            wanted = wanted ? std::min(*wanted, tick->interval) : tick->interval;
    }
    measure(wanted.has_value());
    // The level only ever lengthens the interval.
    if (wanted && *wanted < load_.interval())
        wanted = load_.interval();
    // For 50 ms subscriptions, levels 0 and 1 (33 and 50 ms) leave 50 ms, level 2 gives 66 ms and
    // level 3 gives 100 ms. An unchanged interval keeps the running timer, so a new subscriber
    // does not delay the next tick.
    if (wanted == interval_)
        return;
    timer_.reset();
    interval_ = wanted;
    if (interval_)
        scheduleNext();
}

void AmbientClock::measure(bool on) {
    if (on == measuring_)
        return;
    measuring_ = on;
    if (on) {
        load_.watch();
        levelListener_ = connect(&load_, &FrameLoad::levelChanged, this, [this] { retime(); });
        return;
    }
    disconnect(levelListener_);
    load_.unwatch();
}

void AmbientClock::scheduleNext() {
    timer_ = clock_.schedule(*interval_, [this] { fire(); });
}

void AmbientClock::fire() {
    // The loops painted since the last tick make one frame.
    load_.flushFrame();
    // Armed before the callbacks, so that a cancel among them can still stop it.
    scheduleNext();
    // A loop that subscribes or cancels during the tick changes only the next tick.
    const std::vector<std::shared_ptr<Tick>> copy(ticks_.begin(), ticks_.end());
    // A callback may destroy this clock, so the loop checks before each call.
    const QPointer<AmbientClock> alive(this);
    for (const auto& tick : copy) {
        if (!alive)
            return;
        tick->onTick();
    }
}
