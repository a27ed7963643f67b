#pragma once

#include "async/clock.h"
#include "state/element.h"
#include "state/override.h"

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::provider_detail {

// The state behind a ProviderContainer: the elements, their dependency graph, rebuilds and disposal.
//
// Changes propagate synchronously: a changed state marks its dependents dirty (and theirs "to check"), then every
// element that has listeners is brought up to date at once, inputs first, so each rebuilds at most once per change
// however many of its inputs changed. Elements nobody listens to rebuild lazily, on their next read.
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

    ElementBase* find(const ProviderBase& provider) const;
    // The element, built and up to date.
    ElementBase& obtain(const ProviderBase& provider);
    // obtain, for a one-off read: an unused auto-dispose element is disposed later.
    ElementBase& read(const ProviderBase& provider);
    // obtain, and make `dependent` rebuild when it changes (futureOnly: only when a new result is on its way).
    ElementBase& watch(ElementBase& dependent, const ProviderBase& provider, bool futureOnly);
    void invalidate(const ProviderBase& provider);
    void invalidate(ElementBase& element);
    void removeListener(const ProviderBase& provider, quint64 id);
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

    ElementBase& create(const ProviderBase& provider);
    void ensureFresh(ElementBase& element);
    void rebuild(ElementBase& element);
    void expireGeneration(ElementBase& element);
    void markDirty(ElementBase& element);
    void markCheck(ElementBase& element);
    void enqueueIfObserved(ElementBase& element);
    void flush();
    void addEdge(ElementBase& dependent, ElementBase& target, bool futureOnly);
    void removeEdge(ElementBase& dependent, ElementBase& target);
    static bool isDependentOf(const ElementBase& dependent, const ElementBase& target);
    void throwIfBuilding(const ElementBase& target) const;
    void throwIfDependsOn(const ElementBase& target, const ElementBase& dependent) const;
    void dispose(ElementBase& element);
    void checkDisposal(ElementBase& element);

    Clock& clock_;
    std::unordered_map<const ProviderBase*, Override> overrides_;
    std::unordered_map<const ProviderBase*, std::unique_ptr<ElementBase>> elements_;
    std::vector<ElementBase*> buildStack_;
    std::deque<ElementBase*> flushQueue_;
    // Timers whose callback ran; released later, never from inside their own callback.
    std::vector<std::unique_ptr<TimerHandle>> firedTimers_;
    quint64 lastListenerId_ = 0;
    int busy_ = 0;
    int uses_ = 0;
    bool flushing_ = false;
    bool disposing_ = false;
    bool closed_ = false;
    bool closeWaitsForUse_ = false;
};

} // namespace platform::provider_detail
