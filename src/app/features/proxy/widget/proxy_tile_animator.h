#pragma once

#include "async/clock.h"
#include "async/subscription.h"
#include "core/ambient/ambient_clock.h"
#include "core/widget/ambient/ambient_loop.h"
#include "features/proxy/model/proxy_tile_motion.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class ProviderContainer;
}
class ProxyGridView;
class ProxyListModel;

// Moves the proxy tiles of one grid. The looping looks (loading logo, waiting shimmer, spinning badges, searching
// orbit) follow the shared ambient clock while ambient motion is on, and only while a visible row loops; the
// pop-in and cross-fades of a changed row and the arrival of its flag run on a frame timer only while one runs;
// test spinners turn while a visible row tests. Each frame repaints just the cells that move. Quiet rows, the
// "reduce animations" preference and a hidden app keep everything still.
class ProxyTileAnimator : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds frameInterval{16};

    ProxyTileAnimator(platform::ProviderContainer& container, ProxyGridView* view, ProxyListModel* list);
    ~ProxyTileAnimator() override;

    // What a row looks like at this moment beyond its outbound.
    struct RowFrame {
        // The ambient clock's time while loops move; none: their still frame.
        std::optional<double> loopSeconds;
        // The clock's time for test spinners; none: still.
        std::optional<double> spinSeconds;
        // The delay area's outgoing look and how far the new one has come in (1: done).
        std::optional<PingLook> delayFrom;
        double delayIn = 1;
        tile_motion::Pop pop;
        // The flag slot's outgoing look and how far the new one has come in.
        std::optional<FlagLook> flagFrom;
        double flagIn = 1;
        std::optional<tile_motion::Arrival> arrival;
    };
    RowFrame frameOf(const kcore::OutboundInfo& info) const;
    // The view was resized, shown or hidden: whatever moves in the visible cells is found anew.
    void viewChanged();

    // The ping style changed: every row cross-fades from its look in the old style.
    void switchStyle(ProxyPingStyle from, ProxyPingStyle to);
    void setQuiet(bool quiet);

    // Whether the ambient loops move now, and whether a transition or spinner frame timer runs (for tests).
    bool loopsMoving() const { return cancelLoop_ != nullptr; }
    bool framesRunning() const { return frameTimer_ != nullptr; }

    // The paint of a frame, measured for the ambient clock's frame load while loops move.
    class PaintScope {
    public:
        explicit PaintScope(const ProxyTileAnimator* animator);
        ~PaintScope();
        PaintScope(const PaintScope&) = delete;
        PaintScope& operator=(const PaintScope&) = delete;

    private:
        const ProxyTileAnimator* animator_;
        qint64 start_ = 0;
    };

private:
    struct RowTransition {
        qint64 delaySince = -1;
        PingLook delayFrom;
        std::optional<int> popMs;
        qint64 flagSince = -1;
        FlagLook flagFrom = FlagLook::bone;
        qint64 arriveSince = -1;
    };

    qint64 nowMs() const;
    bool transitionsAllowed() const;
    void dropTransitions();
    void rowsChanged(int first, int last);
    // Starts or stops the loop subscription and the spinners by what the visible cells show.
    void reconsider();
    void loopTick();
    void startFrames();
    void frame();
    bool transitionActive(const RowTransition& transition, qint64 now) const;
    bool styleSwitching(qint64 now) const;
    // The visible cells' source rows, ascending; kept until a scroll, resize or new layout.
    const std::vector<int>& visibleRows() const;
    void forgetVisible() { visibleKnown_ = false; }
    void repaintRow(int row);
    bool pinging(int row) const;
    bool waitEnded(int row) const;

    platform::Clock& clock_;
    AmbientMotionGate gate_;
    QPointer<ProxyGridView> view_;
    ProxyListModel* list_;
    std::vector<platform::Subscription> subscriptions_;
    bool reduceAnimations_ = false;
    bool quiet_ = false;
    std::unordered_map<std::string, RowTransition> transitions_;
    qint64 styleSince_ = -1;
    ProxyPingStyle styleFrom_ = ProxyPingStyle::number;
    ProxyPingStyle styleTo_ = ProxyPingStyle::number;
    AmbientClock::Cancel cancelLoop_;
    std::unique_ptr<platform::TimerHandle> frameTimer_;
    qint64 startedMs_;
    mutable std::vector<int> visible_;
    mutable bool visibleKnown_ = false;
};
