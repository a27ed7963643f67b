/*
 * Reduces three flags to one moving state and drives repaints or child widgets from it. A gate
 * recomputes the state when a flag changes and signals only real changes. A loop answers by taking
 * or cancelling a clock subscription, a builder by making or deleting its moving child. Both
 * connect to the gate and then apply its current state by hand, because the gate has already
 * settled that state in its own constructor, before anything could listen.
 */
#include "core/widget/ambient/ambient_loop.h"

#include "core/preferences/preferences.h"

#include <QStackedLayout>

#include <cmath>

AmbientMotionGate::AmbientMotionGate(platform::ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , ambient_(container.read(ambientProvider)) {
    connect(&ambient_->motion.ambientMotion(), &ListenableFlag::changed, this, [this] { update(); });
    connect(&ambient_->motion.appSeen(), &ListenableFlag::changed, this, [this] { update(); });
    subscriptions_.push_back(container.listen(
        Preferences::reduceAnimations,
        [this](bool reduce) {
            reduceAnimations_ = reduce;
            update();
        },
        {.fireImmediately = true}));
    update();
}

void AmbientMotionGate::update() {
    const bool moving =
        ambient_->motion.appSeen().value() && ambient_->motion.ambientMotion().value() && !reduceAnimations_;
    if (moving == moving_)
        return;
    moving_ = moving;
    Q_EMIT movingChanged(moving);
}

AmbientLoop::AmbientLoop(platform::ProviderContainer& container, std::chrono::milliseconds period, QWidget* target)
    : QObject(target)
    , gate_(container, this)
    , target_(target)
    , periodSeconds_(static_cast<double>(period.count()) / 1000.0) {
    connect(&gate_, &AmbientMotionGate::movingChanged, this, [this](bool moving) { follow(moving); });
    follow(gate_.moving());
}

AmbientLoop::~AmbientLoop() {
    if (cancel_)
        cancel_();
}

void AmbientLoop::follow(bool moving) {
    if (moving == this->moving())
        return;
    if (moving) {
        // The first frame already shows the right phase.
        tick();
        // update() only schedules a paint, so although the tick above ran while cancel_ was still
        // empty, the paint itself finds moving() true.
        cancel_ = gate_.ambient()->ticker.subscribe([this] { tick(); });
    } else {
        // cancel_ is emptied before the old function is called, so moving() already answers false
        // while the cancellation runs. It cannot be empty here: the check at the top returns when
        // the loop is already still.
        std::exchange(cancel_, nullptr)();
        phase_ = 0;
        if (target_)
            target_->update();
    }
    Q_EMIT movingChanged(moving);
}

void AmbientLoop::tick() {
    const double now = gate_.ambient()->ticker.now();
    // With a period of 1000 ms and the clock at 12.25 s, the remainder is 0.25 and so is the
    // phase. Loops of equal period on the same clock therefore stay in step, whenever each one
    // started.
    phase_ = std::fmod(now, periodSeconds_) / periodSeconds_;
    if (target_)
        target_->update();
}

AmbientLoop::PaintScope::PaintScope(const AmbientLoop& loop)
    : loop_(loop)
    , start_(loop.moving() ? loop.gate_.ambient()->ticker.nowMicros() : 0) {}

AmbientLoop::PaintScope::~PaintScope() {
    if (!loop_.moving())
        return;
    auto& ticker = loop_.gate_.ambient()->ticker;
    ticker.frameLoad().recordPaint(start_, ticker.nowMicros());
}

AmbientMotionBuilder::AmbientMotionBuilder(platform::ProviderContainer& container, Builder moving, Builder still,
                                           QWidget* parent)
    : QWidget(parent)
    , gate_(container, this)
    , moving_(std::move(moving))
    , still_(std::move(still)) {
    auto* layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stillChild_ = still_(this);
    layout->addWidget(stillChild_);
    connect(&gate_, &AmbientMotionGate::movingChanged, this, [this](bool now) { rebuild(now); });
    rebuild(gate_.moving());
}

void AmbientMotionBuilder::rebuild(bool moving) {
    auto* layout = static_cast<QStackedLayout*>(this->layout());
    if (moving && !movingChild_) {
        movingChild_ = moving_(this);
        layout->addWidget(movingChild_);
        layout->setCurrentWidget(movingChild_);
    } else if (!moving && movingChild_) {
        layout->setCurrentWidget(stillChild_);
        // The still child is made current first, so there is a page to show. Deleting the widget
        // also clears the QPointer, which is what lets the next start build a fresh one.
        delete movingChild_.data();
    }
}
