#pragma once

#include "async/clock.h"
#include "async/subscription.h"

#include <QEasingCurve>
#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

namespace platform {
class ProviderContainer;
}

// A number that moves to a new target over a set time on the injected clock: a frame every 16 ms while it moves,
// no timer otherwise. With the "reduce animations" preference on (or no clock) a new target is reached at once.
// Tests move it with a fake clock and read value() at the start, middle and end.
class Transition final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds frameInterval{16};

    // Follows the container's clock and its "reduce animations" preference.
    Transition(platform::ProviderContainer& container, std::chrono::milliseconds duration, double value = 0,
               QEasingCurve curve = QEasingCurve::OutCubic, QObject* parent = nullptr);
    Transition(platform::Clock* clock, std::chrono::milliseconds duration, double value = 0,
               QEasingCurve curve = QEasingCurve::OutCubic, QObject* parent = nullptr);
    ~Transition() override;

    // Moves from where it stands now to `to`; a target it already heads for changes nothing.
    void moveTo(double to);
    // Stands at `to` at once.
    void jumpTo(double to);
    void setReduced(bool reduced);

    double value() const { return value_; }
    double target() const { return to_; }
    bool running() const { return timer_ != nullptr; }

Q_SIGNALS:
    // Every frame while it moves, and once when it stands at a new value.
    void changed(double value);

private:
    void frame();
    qint64 nowMs() const;

    platform::Clock* clock_;
    std::chrono::milliseconds duration_;
    QEasingCurve curve_;
    bool reduced_ = false;
    double from_;
    double to_;
    double value_;
    qint64 startedMs_ = 0;
    std::unique_ptr<platform::TimerHandle> timer_;
    std::vector<platform::Subscription> subscriptions_;
};

// A turn that repeats every period on the injected clock while something runs (a test, an update): a frame every
// 16 ms while it runs and is allowed to move, no timer otherwise. With "reduce animations" on it stands still at 0.
class Spin final : public QObject {
    Q_OBJECT
public:
    Spin(platform::ProviderContainer& container, std::chrono::milliseconds period, QObject* parent = nullptr);
    ~Spin() override;

    void setRunning(bool running);
    bool running() const { return running_; }
    // Whether frames come now (running and not reduced).
    bool moving() const { return timer_ != nullptr; }
    // How far the turn has come, 0 up to 1, by the clock's time; 0 while still.
    double phase() const;

Q_SIGNALS:
    // Every frame while it moves, and once when it stops.
    void changed();

private:
    void follow();
    void frame();
    qint64 nowMs() const;

    platform::Clock* clock_;
    std::chrono::milliseconds period_;
    bool running_ = false;
    bool reduced_ = false;
    std::unique_ptr<platform::TimerHandle> timer_;
    std::vector<platform::Subscription> subscriptions_;
};
