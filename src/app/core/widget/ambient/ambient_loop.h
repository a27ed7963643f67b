#pragma once

#include "async/subscription.h"
#include "core/ambient/ambient.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class ProviderContainer;
}

// Whether decorative loops move here: the app is seen (the root's tickers run), ambient motion is on and the user
// has not asked to reduce animations ("reduce_animations").
class AmbientMotionGate : public QObject {
    Q_OBJECT
public:
    AmbientMotionGate(platform::ProviderContainer& container, QObject* parent);

    bool moving() const { return moving_; }
    const std::shared_ptr<Ambient>& ambient() const { return ambient_; }

Q_SIGNALS:
    void movingChanged(bool moving);

private:
    void update();

    std::shared_ptr<Ambient> ambient_;
    bool reduceAnimations_ = false;
    bool moving_ = false;
    std::vector<platform::Subscription> subscriptions_;
};

// A repeating phase from 0 up to 1 with the given period on the shared ambient clock, for a painted widget: while
// the gate allows motion it holds a clock subscription and repaints its widget on every tick; otherwise it holds
// nothing and the widget paints its still picture. Paint inside a PaintScope so the frame load sees the cost.
class AmbientLoop : public QObject {
    Q_OBJECT
public:
    AmbientLoop(platform::ProviderContainer& container, std::chrono::milliseconds period, QWidget* target);
    ~AmbientLoop() override;

    bool moving() const { return cancel_ != nullptr; }
    double phase() const { return phase_; }
    // Seconds since the ambient clock started, for loops that keep their own time (phase × period).
    double periodSeconds() const { return periodSeconds_; }
    AmbientMotionGate& gate() { return gate_; }

    // Measures one paint of the target for the frame load.
    class PaintScope {
    public:
        explicit PaintScope(const AmbientLoop& loop);
        ~PaintScope();
        PaintScope(const PaintScope&) = delete;
        PaintScope& operator=(const PaintScope&) = delete;

    private:
        const AmbientLoop& loop_;
        qint64 start_;
    };

Q_SIGNALS:
    void movingChanged(bool moving);

private:
    void follow(bool moving);
    void tick();

    AmbientMotionGate gate_;
    QPointer<QWidget> target_;
    double periodSeconds_;
    double phase_ = 0;
    AmbientClock::Cancel cancel_;
};

// Shows the moving child while the gate allows motion and the still child otherwise; the moving child is made
// afresh each time motion starts and dropped when it stops, so nothing of it runs while still.
class AmbientMotionBuilder : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;

    AmbientMotionBuilder(platform::ProviderContainer& container, Builder moving, Builder still,
                         QWidget* parent = nullptr);

    bool showsMoving() const { return movingChild_ != nullptr; }

private:
    void rebuild(bool moving);

    AmbientMotionGate gate_;
    Builder moving_;
    Builder still_;
    QPointer<QWidget> movingChild_;
    QPointer<QWidget> stillChild_;
};
