/*
 * Moves time by hand over a map of callbacks ordered by due time. schedule() adds an entry and
 * returns a handle whose destruction removes it; advance() takes due entries from the front, sets
 * the time to each one's due moment and runs it. now() rebuilds its date only after the time has
 * moved.
 */
#include "fake_clock.h"

#include <utility>

namespace testsupport {

class FakeClock::Handle final : public platform::TimerHandle {
public:
    Handle(FakeClock& clock, Key key) : clock_(clock), key_(key) {}
    // Reaches into the clock, so a handle must be destroyed before its clock.
    ~Handle() override { clock_.timers_.erase(key_); }

private:
    FakeClock& clock_;
    Key key_;
};

FakeClock::FakeClock(QDateTime start) : nowMs_(start.toMSecsSinceEpoch()), nowDate_(std::move(start)) {}

QDateTime FakeClock::now() const {
    if (std::exchange(nowDateStale_, false))
        nowDate_ = nowDate_.addMSecs(nowMs_ - nowDate_.toMSecsSinceEpoch());
    return nowDate_;
}

std::unique_ptr<platform::TimerHandle> FakeClock::schedule(std::chrono::milliseconds delay,
                                                           std::function<void()> callback) {
    // A negative delay counts as zero. The sequence number keeps callbacks due at the same
    // millisecond apart and runs them in the order they were scheduled.
    const Key key{nowMs_ + std::max<qint64>(0, delay.count()), nextSequence_++};
    timers_.emplace(key, std::move(callback));
    return std::make_unique<Handle>(*this, key);
}

void FakeClock::advance(std::chrono::milliseconds by) {
    const qint64 end = nowMs_ + by.count();
    while (!timers_.empty() && timers_.begin()->first.dueMs <= end) {
        // Taken out before it runs, so the callback may schedule timers or destroy its own handle
        // while the node keeps it alive. Looking up the front anew each round also picks up timers
        // just added: advancing by 10 runs a callback at 4 and the one it schedules 5 later, at 9.
        auto node = timers_.extract(timers_.begin());
        if (node.key().dueMs != nowMs_) {
            nowMs_ = node.key().dueMs;
            nowDateStale_ = true;
        }
        // The handle may still be alive; erasing an absent key in its destructor is harmless.
        node.mapped()();
    }
    if (end != nowMs_) {
        nowMs_ = end;
        nowDateStale_ = true;
    }
}

} // namespace testsupport
