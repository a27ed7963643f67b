/*
 * Decides which tiles of a grid move, asks for their repaints and tells the painter how far each
 * motion has come. Two drivers do the work: a subscription to the ambient ticker for looping
 * looks, and a one-shot timer that renews itself for cross-fades, pop-ins, flag arrivals and test
 * spinners. Model changes, scrolls, preference and gate changes lead to reconsider(), which starts
 * or stops the drivers by what the visible rows show. The drivers merely request repaints;
 * frameOf() then computes the look from stored start times and the clock, so a late frame still
 * shows the right moment.
 */
#include "features/proxy/widget/proxy_tile_animator.h"
#include "features/proxy/widget/proxy_tile_delegate.h"

#include "core/ambient/ambient.h"
#include "core/preferences/preferences.h"
#include "core/utils/clock_provider.h"
#include "features/proxy/model/proxy_list_model.h"
#include "features/proxy/widget/proxy_grid_model.h"
#include "features/proxy/widget/proxy_grid_view.h"

#include <QScrollBar>

#include <algorithm>

using namespace tile_motion;

// The view becomes the Qt parent and deletes the animator with its other children. By then the
// QPointer view_ is already null, which is why methods test it before use. The view must have its
// model set before this runs, since the model's signals are connected here.
ProxyTileAnimator::ProxyTileAnimator(platform::ProviderContainer& container, ProxyGridView* view,
                                     ProxyListModel* list)
    : QObject(view)
    , clock_(*container.read(clockProvider))
    , gate_(container, this)
    , view_(view)
    , list_(list)
    , startedMs_(clock_.now().toMSecsSinceEpoch()) {
    // The callback also runs once during construction, so reduceAnimations_ holds the real
    // preference before the first transition. The flag enters transitionsAllowed() alone; the
    // loops follow the gate.
    subscriptions_.push_back(container.listen(
        Preferences::reduceAnimations,
        [this](bool reduce) {
            reduceAnimations_ = reduce;
            if (reduce)
                dropTransitions();
            reconsider();
        },
        {.fireImmediately = true}));
    connect(&gate_, &AmbientMotionGate::movingChanged, this, [this] { reconsider(); });
    connect(&gate_.ambient()->motion.appSeen(), &ListenableFlag::changed, this, [this] { reconsider(); });
    // These are rows of the source list, not of the grid, so rowsChanged() can compare them with
    // visibleRows() directly.
    connect(list_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top, const QModelIndex& bottom) { rowsChanged(top.row(), bottom.row()); });
    // A new shape of the list or another part of it in view: what loops is seen anew.
    const auto moved = [this] {
        // The cached rows must go first, because reconsider() reads them through visibleRows().
        forgetVisible();
        reconsider();
    };
    connect(view_->model(), &QAbstractItemModel::modelReset, this, moved);
    connect(view_->model(), &QAbstractItemModel::layoutChanged, this, moved);
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, moved);
    connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, moved);
}

// The ticker's callback captures this, so it has to be cancelled before the members go. The frame
// timer is released by its unique_ptr.
ProxyTileAnimator::~ProxyTileAnimator() {
    if (cancelLoop_)
        std::exchange(cancelLoop_, nullptr)();
}

qint64 ProxyTileAnimator::nowMs() const {
    return clock_.now().toMSecsSinceEpoch();
}

// Ends running fades at their final look. A style switch can touch the whole grid, so the whole
// viewport is repainted rather than single cells.
void ProxyTileAnimator::dropTransitions() {
    transitions_.clear();
    styleSince_ = -1;
    if (view_)
        view_->viewport()->update();
}

bool ProxyTileAnimator::transitionsAllowed() const {
    return !quiet_ && !reduceAnimations_ && gate_.ambient()->motion.appSeen().value() && view_ && view_->isVisible();
}

void ProxyTileAnimator::setQuiet(bool quiet) {
    if (quiet == quiet_)
        return;
    quiet_ = quiet;
    if (quiet)
        dropTransitions();
    reconsider();
}

// The target style is stored even when no fade follows, because rowsChanged(), reconsider() and
// loopTick() derive their looks from it.
void ProxyTileAnimator::switchStyle(ProxyPingStyle from, ProxyPingStyle to) {
    styleTo_ = to;
    if (from == to || !transitionsAllowed())
        return;
    styleFrom_ = from;
    styleSince_ = nowMs();
    startFrames();
    reconsider();
}

void ProxyTileAnimator::rowsChanged(int first, int last) {
    // Only rows in view animate: one that is scrolled to later shows its new look at once.
    const auto& visible = visibleRows();
    // Finds the first visible row inside the changed range. With rows 2, 5 and 9 visible, a change
    // of 3 to 6 starts at 5 and stops before 9; a change of 6 to 8 finds 9, which lies beyond it,
    // and returns.
    const auto from = std::lower_bound(visible.begin(), visible.end(), first);
    if (from == visible.end() || *from > last)
        return;
    if (transitionsAllowed()) {
        const qint64 now = nowMs();
        for (auto it = from; it != visible.end() && *it <= last; ++it) {
            const int row = *it;
            // Without an earlier state there is nothing to fade from, so the row takes its new
            // look at once.
            const auto* before = list_->previousOutbound(row);
            if (!before)
                continue;
            const auto& after = list_->outbound(row);
            const auto change = changeOf(*before, after, styleTo_);
            if (!change.any())
                continue;
            // An entry that is still running is kept and updated in part: a flag change in the
            // middle of a delay fade leaves the delay's start time alone. The tag as key lets a
            // transition follow its outbound through a re-sort.
            auto& transition = transitions_[after.tag()];
            if (change.switchDelay) {
                transition.delaySince = now;
                // The old look is worked out now and stored, as later paints receive just the new
                // outbound.
                transition.delayFrom = pingLookOf(*before, styleTo_, false, true);
                transition.popMs = change.popMs;
            }
            if (change.switchFlag) {
                transition.flagSince = now;
                transition.flagFrom = flagLookOf(*before, styleTo_);
            }
            if (change.arrive)
                transition.arriveSince = now;
        }
        if (!transitions_.empty())
            startFrames();
    }
    reconsider();
}

// A start time of -1 means that part is not running. The pop-in may last longer than the
// cross-fade, so the longer of the two keeps the delay part alive.
bool ProxyTileAnimator::transitionActive(const RowTransition& transition, qint64 now) const {
    const auto within = [now](qint64 since, int duration) { return since >= 0 && now - since < duration; };
    const int delayMs = std::max(delaySwitchMs, transition.popMs.value_or(0));
    return within(transition.delaySince, delayMs) || within(transition.flagSince, flagSwitchMs) ||
           within(transition.arriveSince, ringMs);
}

bool ProxyTileAnimator::styleSwitching(qint64 now) const {
    return styleSince_ >= 0 && now - styleSince_ < delaySwitchMs;
}

// Returns the motion of one row for the paint at hand. A default RowFrame means rest: nothing
// outgoing, both fades complete and no times, so each early return yields a still tile.
ProxyTileAnimator::RowFrame ProxyTileAnimator::frameOf(const kcore::OutboundInfo& info) const {
    RowFrame frame;
    if (quiet_)
        return frame;
    // The loop time is given out only while subscribed; otherwise no tick would repaint the cell
    // and it would freeze in the middle of a loop.
    if (cancelLoop_)
        frame.loopSeconds = gate_.ambient()->ticker.now();
    if (!transitionsAllowed())
        return frame;
    const bool testing = info.upload_testing() || info.download_testing();
    const auto found = transitions_.find(info.tag());
    // Reading the clock costs a time-zone conversion and heap allocations: only rows that move read it.
    if (!testing && styleSince_ < 0 && found == transitions_.end())
        return frame;
    const qint64 now = nowMs();
    // Counting from one shared start keeps all spinners in step and the numbers small.
    if (testing)
        frame.spinSeconds = double(now - startedMs_) / 1000.0;
    if (styleSwitching(now)) {
        const double in = fadeIn(double(now - styleSince_), delaySwitchMs);
        const PingLook from = pingLookOf(info, styleFrom_, false, true);
        // A row that looks the same in both styles gets no fade, since fading a look into itself
        // would make it dip in strength.
        if (!(from == pingLookOf(info, styleTo_, false, true))) {
            frame.delayFrom = from;
            frame.delayIn = in;
        }
        const FlagLook flagFrom = flagLookOf(info, styleFrom_);
        if (flagFrom != flagLookOf(info, styleTo_)) {
            frame.flagFrom = flagFrom;
            frame.flagIn = fadeIn(double(now - styleSince_), flagSwitchMs);
        }
    }
    if (found == transitions_.end())
        return frame;
    const auto& transition = found->second;
    // The row's own transition is applied after the style fade and overrides it where both run.
    if (transition.delaySince >= 0) {
        const double elapsed = double(now - transition.delaySince);
        if (elapsed < delaySwitchMs) {
            frame.delayFrom = transition.delayFrom;
            frame.delayIn = fadeIn(elapsed, delaySwitchMs);
        }
        if (transition.popMs && elapsed < *transition.popMs)
            frame.pop = popAt(elapsed, *transition.popMs);
    }
    if (transition.flagSince >= 0 && now - transition.flagSince < flagSwitchMs) {
        frame.flagFrom = transition.flagFrom;
        frame.flagIn = fadeIn(double(now - transition.flagSince), flagSwitchMs);
    }
    if (transition.arriveSince >= 0 && now - transition.arriveSince < ringMs)
        frame.arrival = arrivalAt(double(now - transition.arriveSince));
    return frame;
}

// Marked as known before the early returns, so a hidden view caches an empty list. Whatever
// changes the layout, scroll position or visibility must therefore call forgetVisible(), directly
// or through viewChanged().
const std::vector<int>& ProxyTileAnimator::visibleRows() const {
    if (visibleKnown_)
        return visible_;
    visibleKnown_ = true;
    auto& rows = visible_;
    rows.clear();
    if (!view_ || !view_->isVisible())
        return rows;
    auto* grid = view_->grid();
    const int top = view_->rowAt(0);
    if (top < 0)
        return rows;
    // rowAt() gives -1 when the rows end above the viewport's bottom edge; the last grid row then
    // closes the range.
    int bottom = view_->rowAt(view_->viewport()->height() - 1);
    if (bottom < 0)
        bottom = grid->rowCount() - 1;
    for (int row = top; row <= bottom; ++row) {
        for (int column = 0; column < grid->columns(); ++column) {
            // Cells that hold no outbound answer with a negative source row and are left out.
            const int source = grid->sourceRow(grid->index(row, column));
            if (source >= 0)
                rows.push_back(source);
        }
    }
    // The grid may show rows in another order than the list, while the binary search in
    // rowsChanged() needs them ascending.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool ProxyTileAnimator::pinging(int row) const {
    // Only a model that marks rows under a delay test answers (the keep-tags list); the page's reads false.
    return list_->data(list_->index(row), ProxyTileDelegate::PingingRole).toBool();
}

bool ProxyTileAnimator::waitEnded(int row) const {
    return list_->data(list_->index(row), ProxyTileDelegate::WaitEndedRole).toBool();
}

void ProxyTileAnimator::repaintRow(int row) {
    if (!view_)
        return;
    const QRect cell = view_->visualRect(view_->grid()->cellOf(row));
    if (cell.isValid())
        view_->viewport()->update(cell);
}

void ProxyTileAnimator::viewChanged() {
    forgetVisible();
    reconsider();
}

// Asks two questions of the visible rows, whether one loops and whether one tests, and stops
// looking once both are settled. A question whose motion is disallowed counts as settled.
void ProxyTileAnimator::reconsider() {
    bool loops = false;
    bool spins = false;
    const bool moving = gate_.moving() && !quiet_;
    const bool spinning = transitionsAllowed();
    if (moving || spinning) {
        const ProxyPingStyle style = styleTo_;
        for (const int row : visibleRows()) {
            const auto& info = list_->outbound(row);
            if (moving && !loops) {
                const auto state = OutboundInfoCard::rowState(info);
                loops = loopsOf(pingLookOf(info, style, pinging(row), true, waitEnded(row)), flagLookOf(info, style), state).any();
            }
            spins = spins || (spinning && (info.upload_testing() || info.download_testing()));
            if ((loops || !moving) && (spins || !spinning))
                break;
        }
    }
    // The immediate tick requests the first repaint without waiting for the ticker.
    if (loops && !cancelLoop_) {
        cancelLoop_ = gate_.ambient()->ticker.subscribe([this] { loopTick(); });
        loopTick();
    } else if (!loops && cancelLoop_) {
        std::exchange(cancelLoop_, nullptr)();
        // The still frame.
        if (view_)
            view_->viewport()->update();
    }
    // Spinners need no stop here: frame() stops renewing the timer once no visible row tests and
    // no fade is left.
    if (spins)
        startFrames();
}

void ProxyTileAnimator::loopTick() {
    if (!view_)
        return;
    const ProxyPingStyle style = styleTo_;
    bool any = false;
    for (const int row : visibleRows()) {
        const auto& info = list_->outbound(row);
        const auto state = OutboundInfoCard::rowState(info);
        if (loopsOf(pingLookOf(info, style, pinging(row), true, waitEnded(row)), flagLookOf(info, style), state).any()) {
            repaintRow(row);
            any = true;
        }
    }
    // Nothing visible loops: the clock may sleep until the list or the scroll position changes.
    if (!any && cancelLoop_)
        std::exchange(cancelLoop_, nullptr)();
}

// At most one timer is pending, so callers may ask for frames as often as they like.
void ProxyTileAnimator::startFrames() {
    if (frameTimer_ || !transitionsAllowed())
        return;
    frameTimer_ = clock_.schedule(frameInterval, [this] {
        // The handle is released before the frame so that it can schedule the next one.
        auto running = std::move(frameTimer_);
        frame();
    });
}

void ProxyTileAnimator::frame() {
    if (!view_)
        return;
    const qint64 now = nowMs();
    bool more = false;
    // The repaint is requested before the switch is cleared, so the frame that ends it still
    // reaches the screen with the new style at full strength.
    if (styleSince_ >= 0) {
        view_->viewport()->update();
        if (styleSwitching(now))
            more = true;
        else
            styleSince_ = -1;
    }
    const bool spinning = transitionsAllowed();
    for (const int row : visibleRows()) {
        const auto& info = list_->outbound(row);
        // A transition's last frame is painted at its end values.
        const bool moves = transitions_.contains(info.tag()) || (spinning && (info.upload_testing() || info.download_testing()));
        if (moves)
            repaintRow(row);
        more = more || (spinning && (info.upload_testing() || info.download_testing()));
    }
    // Done after the repaint requests, which need the entries to know what moved. update() merely
    // queues a paint, so that paint finds the entry gone and draws the resting look. Expiry goes
    // by time alone, which also clears rows that have scrolled away.
    std::erase_if(transitions_, [&](const auto& each) { return !transitionActive(each.second, now); });
    more = more || !transitions_.empty();
    if (more)
        startFrames();
}

// Whether to measure is settled once, at the start, so a paint during which the loops stop is
// still recorded. animator_ is declared before start_ and thus initialised first, which start_
// relies on.
ProxyTileAnimator::PaintScope::PaintScope(const ProxyTileAnimator* animator)
    : animator_(animator && animator->loopsMoving() ? animator : nullptr)
    , start_(animator_ ? animator_->gate_.ambient()->ticker.nowMicros() : 0) {}

ProxyTileAnimator::PaintScope::~PaintScope() {
    if (!animator_)
        return;
    auto& ticker = animator_->gate_.ambient()->ticker;
    ticker.frameLoad().recordPaint(start_, ticker.nowMicros());
}
