#pragma once

#include "async/clock.h"
#include "state/element.h"
#include "state/override.h"

#include <deque>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::provider_detail {

// The state behind a ProviderContainer: the elements, their dependency graph, rebuilds and disposal.
//
// Changes propagate synchronously: a changed state marks its dependents dirty (and theirs "to check"), then every
// element that has listeners is brought up to date at once, inputs first, so each rebuilds at most once per change
// however many of its inputs changed. Elements nobody listens to rebuild lazily, on their next read.
//
// Costs stay flat as lists grow: an edge is found through one hash lookup and removed by position; elements waiting
// for disposal wait in one queue ordered by due time, served by a single clock timer.
class Core : public std::enable_shared_from_this<Core> {
public:
    Core(Clock& clock, std::vector<Override> overrides);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    Clock& clock() const { return clock_; }

    // The container is gone: disposes every element now, or once the outermost use in progress has ended.
    void close();
    bool isClosed() const { return closed_; }
    // Throws std::logic_error when called off the thread that made the container.
    void requireOwnerThread() const;

    ElementBase* find(const ProviderBase& provider) const;
    // The element, built and up to date.
    ElementBase& obtain(const ProviderBase& provider);
    // obtain, for a one-off read: an unused auto-dispose element is disposed later.
    ElementBase& read(const ProviderBase& provider);
    // obtain, and make `dependent` rebuild when it changes: on any change, only when a new result is on its way
    // (future), or as its selectors decide (selection; see addSelector).
    ElementBase& watch(ElementBase& dependent, const ProviderBase& provider, WatchMode mode);
    // Adds a selector to the edge dependent -> target made by watch(..., WatchMode::selection).
    void addSelector(ElementBase& dependent, ElementBase& target, std::unique_ptr<SelectorBase> selector);
    void invalidate(const ProviderBase& provider);
    void invalidate(ElementBase& element);
    // `provider` is only a key here, never dereferenced: a listening may end after its element was disposed and the
    // family member it named was freed (the container's own disposal, listener owners after their targets).
    void removeListener(const ProviderBase* provider, quint64 id);
    // Disposes every element, dependents before what they depend on.
    void disposeAll();

    // Called by elements.
    void changed(ElementBase& element, Change kind);
    void usageChanged(ElementBase& element);
    quint64 nextListenerId() { return ++lastListenerId_; }
    void enterBuild(ElementBase& element);
    void leaveBuild(ElementBase& element);

private:
    friend class CoreUse;

    struct EdgeKey {
        const ElementBase* dependent;
        const ElementBase* target;
        bool operator==(const EdgeKey&) const = default;
    };
    struct EdgeKeyHash {
        std::size_t operator()(const EdgeKey& key) const noexcept;
    };

    ElementBase& create(const ProviderBase& provider);
    void ensureFresh(ElementBase& element);
    void rebuild(ElementBase& element);
    // Ends the element's current generation (running its onDispose callbacks) and hands it back.
    std::shared_ptr<Generation> expireGeneration(ElementBase& element);
    void markDirty(ElementBase& element);
    void markCheck(ElementBase& element);
    void enqueueIfObserved(ElementBase& element);
    void flush();
    Edge* findEdge(const ElementBase& dependent, const ElementBase& target) const;
    // `edge` is the existing edge dependent -> target, if any.
    void addEdge(ElementBase& dependent, ElementBase& target, WatchMode mode, Edge* edge);
    void removeEdge(Edge& edge);
    void throwIfBuilding(const ElementBase& target) const;
    void throwIfDependsOn(const ElementBase& target, const ElementBase& dependent) const;
    void throwIfDisposed(const ElementBase& element) const;
    void dispose(ElementBase& element);
    void checkDisposal(ElementBase& element);
    qint64 nowMs() const;
    void scheduleDisposal(ElementBase& element);
    void unscheduleDisposal(ElementBase& element);
    void armDisposalTimer(qint64 dueMs);
    void disposeDue();

    Clock& clock_;
    std::thread::id owner_;
    std::unordered_map<const ProviderBase*, Override> overrides_;
    std::unordered_map<const ProviderBase*, std::unique_ptr<ElementBase>> elements_;
    std::unordered_map<EdgeKey, std::unique_ptr<Edge>, EdgeKeyHash> edges_;
    std::vector<ElementBase*> buildStack_;
    std::deque<ElementBase*> flushQueue_;
    DisposalQueue disposals_;
    quint64 lastDisposalSequence_ = 0;
    std::unique_ptr<TimerHandle> disposalTimer_;
    qint64 disposalTimerDueMs_ = 0;
    // The timer whose callback ran last; released later, never from inside its own callback.
    std::unique_ptr<TimerHandle> firedTimer_;
    quint64 lastListenerId_ = 0;
    int busy_ = 0;
    int uses_ = 0;
    bool flushing_ = false;
    bool disposing_ = false;
    bool closed_ = false;
    bool closeWaitsForUse_ = false;
};

} // namespace platform::provider_detail
