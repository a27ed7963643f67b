#include "fake_clock.h"

namespace testsupport {

class FakeClock::Handle final : public platform::TimerHandle {
public:
    Handle(FakeClock& clock, Key key) : clock_(clock), key_(key) {}
    ~Handle() override { clock_.timers_.erase(key_); }

private:
    FakeClock& clock_;
    Key key_;
};

FakeClock::FakeClock(QDateTime start) : now_(std::move(start)) {}

std::unique_ptr<platform::TimerHandle> FakeClock::schedule(std::chrono::milliseconds delay,
                                                           std::function<void()> callback) {
    const Key key{now_.toMSecsSinceEpoch() + std::max<qint64>(0, delay.count()), nextSequence_++};
    timers_.emplace(key, std::move(callback));
    return std::make_unique<Handle>(*this, key);
}

void FakeClock::advance(std::chrono::milliseconds by) {
    const QDateTime end = now_.addMSecs(by.count());
    while (!timers_.empty() && timers_.begin()->first.dueMs <= end.toMSecsSinceEpoch()) {
        auto node = timers_.extract(timers_.begin());
        now_ = now_.addMSecs(node.key().dueMs - now_.toMSecsSinceEpoch());
        // The handle may still be alive; erasing an absent key in its destructor is harmless.
        node.mapped()();
    }
    now_ = end;
}

} // namespace testsupport
