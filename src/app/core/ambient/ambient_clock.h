#pragma once

#include "async/clock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class AmbientMotion;
class FrameLoad;

// The one clock and periodic timer of every decorative loop. The timer runs only while the app is seen and some
// loop is subscribed, at the subscriptions' interval (50 ms) lengthened to the frame-load level's; frame costs are
// measured exactly while it is wanted, and a level change retimes it at once.
class AmbientClock : public QObject {
    Q_OBJECT
public:
    using Micros = std::function<qint64()>;
    using Cancel = std::function<void()>;

    static constexpr std::chrono::milliseconds subscriptionInterval{50};

    // `micros` is the monotonic stopwatch behind now(); the default starts at the first use.
    AmbientClock(AmbientMotion& motion, FrameLoad& load, platform::Clock& clock, Micros micros = {},
                 QObject* parent = nullptr);
    ~AmbientClock() override;

    // Seconds since the stopwatch started.
    double now() const { return static_cast<double>(micros_()) / 1'000'000.0; }
    qint64 nowMicros() const { return micros_(); }

    // Calls onTick on every tick until the returned function is called.
    [[nodiscard]] Cancel subscribe(std::function<void()> onTick);

    // The interval the timer runs at; none while it stands.
    std::optional<std::chrono::milliseconds> interval() const { return interval_; }
    FrameLoad& frameLoad() const { return load_; }

private:
    struct Tick {
        std::chrono::milliseconds interval;
        std::function<void()> onTick;
    };
    using Ticks = std::list<std::shared_ptr<Tick>>;

    void retime();
    void measure(bool on);
    void scheduleNext();
    void fire();

    AmbientMotion& motion_;
    FrameLoad& load_;
    platform::Clock& clock_;
    Micros micros_;
    Ticks ticks_;
    std::optional<std::chrono::milliseconds> interval_;
    std::unique_ptr<platform::TimerHandle> timer_;
    bool measuring_ = false;
    QMetaObject::Connection levelListener_;
};
