/*
 * Implements the clock on Qt: each scheduled callback sits in a handle that owns its timer, so
 * destroying the handle stops the timer and drops the callback.
 */
#include "async/clock.h"

#include <QTimer>

namespace platform {
namespace {

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(std::chrono::milliseconds delay, std::function<void()> callback) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        // The timeout arrives through the event loop of the thread that made the timer, so that
        // thread must run one.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(callback));
        timer_.start(delay);
    }

private:
    QTimer timer_;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    std::unique_ptr<TimerHandle> schedule(std::chrono::milliseconds delay, std::function<void()> callback) override {
        return std::make_unique<QtTimerHandle>(delay, std::move(callback));
    }
};

} // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

} // namespace platform
