#include "state/provider_core.h"

#include "state/provider_errors.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <unordered_set>

namespace platform::provider_detail {
namespace {

// Resets a flag when the scope ends, also by an exception.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

class CountScope {
public:
    explicit CountScope(int& count) : count_(count) { ++count_; }
    ~CountScope() { --count_; }
    CountScope(const CountScope&) = delete;
    CountScope& operator=(const CountScope&) = delete;

private:
    int& count_;
};

// The rebuilds in progress on this thread (a container belongs to the thread that made it), innermost last, each
// with the edges of its element's build before. An edge watched again is found in them without a hash lookup.
struct RebuildFrame {
    const ElementBase* element;
    const std::vector<Edge*>* previous;
};
thread_local std::vector<RebuildFrame> rebuildFrames;
// Emptied dependency lists kept for the next rebuilds, so that a rebuild allocates no list.
thread_local std::vector<std::vector<Edge*>> spareLists;
constexpr std::size_t kMaxSpareLists = 16;
constexpr std::size_t kMaxSpareCapacity = 64;

const std::vector<Edge*>* previousDependenciesOf(const ElementBase& element) {
    for (auto it = rebuildFrames.rbegin(); it != rebuildFrames.rend(); ++it) {
        if (it->element == &element)
            return it->previous;
    }
    return nullptr;
}

// One rebuild's list of the edges of the build before: taken from the spare lists, handed back emptied.
class PreviousDependencies {
public:
    explicit PreviousDependencies(const ElementBase& element) {
        if (!spareLists.empty()) {
            list_ = std::move(spareLists.back());
            spareLists.pop_back();
        }
        rebuildFrames.push_back({&element, &list_});
    }
    ~PreviousDependencies() {
        rebuildFrames.pop_back();
        list_.clear();
        if (spareLists.size() < kMaxSpareLists && list_.capacity() <= kMaxSpareCapacity)
            spareLists.push_back(std::move(list_));
    }
    PreviousDependencies(const PreviousDependencies&) = delete;
    PreviousDependencies& operator=(const PreviousDependencies&) = delete;

    std::vector<Edge*>& list() { return list_; }

private:
    std::vector<Edge*> list_;
};

} // namespace

std::size_t Core::EdgeKeyHash::operator()(const EdgeKey& key) const noexcept {
    const auto a = reinterpret_cast<std::uintptr_t>(key.dependent);
    const auto b = reinterpret_cast<std::uintptr_t>(key.target);
    return std::hash<std::uintptr_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2)));
}

Core::Core(Clock& clock, std::vector<Override> overrides) : clock_(clock), owner_(std::this_thread::get_id()) {
    for (auto& override : overrides) {
        const ProviderBase* target = &override.target();
        if (!overrides_.emplace(target, std::move(override)).second)
            throw std::invalid_argument(QString(target->name() % QStringLiteral(" is overridden twice")).toStdString());
    }
}

Core::~Core() {
    disposeAll();
}

void Core::close() {
    closed_ = true;
    if (uses_ == 0) {
        disposeAll();
        return;
    }
    // Refuse further use at once; the elements stay until the calls that reach them have returned.
    disposing_ = true;
    flushQueue_.clear();
    closeWaitsForUse_ = true;
}

void Core::requireOwnerThread() const {
    if (std::this_thread::get_id() != owner_)
        throw std::logic_error("a provider container was used off the thread that made it");
}

CoreUse::CoreUse(Core& core) : core_(core) {
    core_.requireOwnerThread();
    // Uses nest on one thread: the outermost one keeps the core alive for all of them.
    if (core_.uses_ == 0)
        keep_ = core.weak_from_this().lock();
    ++core_.uses_;
}

CoreUse::~CoreUse() {
    if (--core_.uses_ == 0 && std::exchange(core_.closeWaitsForUse_, false))
        core_.disposeAll();
}

ElementBase* Core::find(const ProviderBase& provider) const {
    if (provider.cachedCore_ == this)
        return provider.cachedElement_;
    const auto it = elements_.find(&provider);
    if (it == elements_.end())
        return nullptr;
    provider.cachedCore_ = this;
    provider.cachedElement_ = it->second.get();
    return it->second.get();
}

ElementBase& Core::create(const ProviderBase& provider) {
    const auto it = overrides_.find(&provider);
    auto element = it != overrides_.end() ? it->second.makeElement(*this) : provider.createElement(*this);
    ElementBase& created = *element;
    elements_.emplace(&provider, std::move(element));
    provider.cachedCore_ = this;
    provider.cachedElement_ = &created;
    MemberAccess::hold(provider);
    return created;
}

void Core::throwIfDisposed(const ElementBase& element) const {
    // Used from its own disposal (an onDispose callback, or a dependent reached from one): it is not rebuilt.
    if (element.disposed_)
        throw ProviderDisposedError(element.name());
}

ElementBase& Core::obtain(const ProviderBase& provider) {
    if (disposing_)
        throw ProviderDisposedError(provider.name());
    ElementBase* element = find(provider);
    if (element) {
        throwIfDisposed(*element);
        throwIfBuilding(*element);
    } else {
        element = &create(provider);
    }
    ensureFresh(*element);
    return *element;
}

ElementBase& Core::read(const ProviderBase& provider) {
    ElementBase& element = obtain(provider);
    usageChanged(element);
    return element;
}

ElementBase& Core::watch(ElementBase& dependent, const ProviderBase& provider, WatchMode mode) {
    if (disposing_)
        throw ProviderDisposedError(provider.name());
    throwIfDisposed(dependent);
    if (ElementBase* existing = find(provider)) {
        throwIfDisposed(*existing);
        throwIfBuilding(*existing);
        ensureFresh(*existing);
        // The graph stays free of loops edge by edge, so only a new edge needs the search.
        Edge* edge = findEdge(dependent, *existing);
        if (!edge)
            throwIfDependsOn(*existing, dependent);
        addEdge(dependent, *existing, mode, edge);
        return *existing;
    }
    // The edge comes first, so that a build that comes back to `dependent` sees the loop.
    ElementBase& created = create(provider);
    addEdge(dependent, created, mode, nullptr);
    ensureFresh(created);
    return created;
}

void Core::addSelector(ElementBase& dependent, ElementBase& target, std::unique_ptr<SelectorBase> selector) {
    if (Edge* edge = findEdge(dependent, target))
        edge->selectors.push_back(std::move(selector));
}

void Core::invalidate(const ProviderBase& provider) {
    if (ElementBase* element = find(provider))
        invalidate(*element);
}

void Core::invalidate(ElementBase& element) {
    if (disposing_ || element.disposed_)
        return;
    markDirty(element);
    flush();
}

void Core::removeListener(const ProviderBase* provider, quint64 id) {
    // Until the container is disposed, a listened element is never disposed, so its descriptor is alive (the
    // container holds it) and its cached element spares a hash lookup.
    if (!disposing_ && provider->cachedCore_ == this) {
        provider->cachedElement_->removeListener(id);
        return;
    }
    // Listener ids are unique in a container, so a new descriptor at a freed one's address loses nothing.
    if (const auto it = elements_.find(provider); it != elements_.end())
        it->second->removeListener(id);
}

void Core::enterBuild(ElementBase& element) {
    element.building_ = true;
    buildStack_.push_back(&element);
}

void Core::leaveBuild(ElementBase& element) {
    element.building_ = false;
    if (!buildStack_.empty() && buildStack_.back() == &element)
        buildStack_.pop_back();
    else
        std::erase(buildStack_, &element);
}

void Core::throwIfBuilding(const ElementBase& target) const {
    if (!target.building_)
        return;
    QStringList chain;
    const auto start = std::find(buildStack_.begin(), buildStack_.end(), &target);
    for (auto it = start; it != buildStack_.end(); ++it)
        chain << (*it)->name();
    chain << target.name();
    throw ProviderCycleError(chain);
}

// Throws when `target` already depends on `dependent`, so an edge dependent -> target would close a loop (an
// asynchronous build can watch after its first await, outside any build span).
void Core::throwIfDependsOn(const ElementBase& target, const ElementBase& dependent) const {
    if (target.dependencies_.empty())
        return;
    std::vector<const ElementBase*> path{&target};
    std::unordered_set<const ElementBase*> visited{&target};
    std::vector<std::size_t> next{0};
    while (!path.empty()) {
        const ElementBase* current = path.back();
        if (current == &dependent) {
            QStringList chain{dependent.name()};
            for (const ElementBase* element : path)
                chain << element->name();
            throw ProviderCycleError(chain);
        }
        std::size_t& index = next.back();
        if (index < current->dependencies_.size()) {
            const ElementBase* child = current->dependencies_[index++]->target;
            if (visited.insert(child).second) {
                path.push_back(child);
                next.push_back(0);
            }
        } else {
            path.pop_back();
            next.pop_back();
        }
    }
}

Edge* Core::findEdge(const ElementBase& dependent, const ElementBase& target) const {
    // Every edge of `dependent` is in its list or, while it rebuilds, in the list of its build before. A provider
    // usually watches a few others: scanning them stays in the dependent's own memory, where the hash lookup was a
    // cache miss per watch (most of a rebuild's cost with thousands of dependents).
    constexpr std::size_t kScanLimit = 16;
    static const std::vector<Edge*> none;
    const std::vector<Edge*>* previous = previousDependenciesOf(dependent);
    if (!previous)
        previous = &none;
    if (dependent.dependencies_.size() + previous->size() <= kScanLimit) {
        for (const auto* list : {&dependent.dependencies_, previous}) {
            for (Edge* edge : *list) {
                if (edge->target == &target)
                    return edge;
            }
        }
        return nullptr;
    }
    const auto it = edges_.find(EdgeKey{&dependent, &target});
    return it == edges_.end() ? nullptr : it->second.get();
}

void Core::addEdge(ElementBase& dependent, ElementBase& target, WatchMode mode, Edge* edge) {
    if (!edge) {
        auto created = std::make_unique<Edge>();
        edge = created.get();
        edge->dependent = &dependent;
        edge->target = &target;
        edge->targetSlot = target.dependents_.size();
        edges_.emplace(EdgeKey{&dependent, &target}, std::move(created));
        target.dependents_.push_back(edge);
        dependent.dependencies_.push_back(edge);
    } else if (!edge->current) {
        // Watched by the previous build and again by this one: it takes this build's modes only.
        edge->current = true;
        edge->watchesValue = false;
        edge->watchesFuture = false;
        edge->selectors.clear();
        dependent.dependencies_.push_back(edge);
    }
    edge->watchesValue = edge->watchesValue || mode == WatchMode::value;
    edge->watchesFuture = edge->watchesFuture || mode == WatchMode::future;
    if (target.disposalScheduled_)
        unscheduleDisposal(target);
}

void Core::removeEdge(Edge& edge) {
    ElementBase& target = *edge.target;
    auto& dependents = target.dependents_;
    Edge* last = dependents.back();
    dependents[edge.targetSlot] = last;
    last->targetSlot = edge.targetSlot;
    dependents.pop_back();
    edges_.erase(EdgeKey{edge.dependent, &target});
    usageChanged(target);
}

void Core::ensureFresh(ElementBase& element) {
    if (element.freshness_ == ElementBase::Freshness::clean || element.refreshing_ || element.building_ ||
        element.disposed_)
        return;
    {
        // Inputs first: one that changes marks this element dirty before it rebuilds, so it rebuilds once however
        // many of its inputs changed. The list holds still meanwhile: the element itself cannot rebuild.
        FlagScope refreshing(element.refreshing_);
        for (std::size_t i = 0; i < element.dependencies_.size(); ++i)
            ensureFresh(*element.dependencies_[i]->target);
    }
    if (element.freshness_ == ElementBase::Freshness::dirty)
        rebuild(element);
    else
        element.freshness_ = ElementBase::Freshness::clean;
}

void Core::rebuild(ElementBase& element) {
    {
        CountScope busy(busy_);
        element.freshness_ = ElementBase::Freshness::clean;
        std::shared_ptr<Generation> expired = expireGeneration(element);
        // A stream's cancel hook is user code: what it throws must not stop the rebuild.
        invokeGuarded(element.name(), "cancel hook", [&] { element.endBuild(); });
        // The new build fills an emptied spare list; the edges of the last build stay findable meanwhile.
        PreviousDependencies frame(element);
        auto& previous = frame.list();
        previous.swap(element.dependencies_);
        for (Edge* edge : previous)
            edge->current = false;
        // The expired generation is reused when nothing else holds it (no Ref, task or stream of the last build),
        // which spares a rebuild its allocation.
        if (expired && expired.use_count() == 1) {
            expired->element = &element;
            expired->keepAlives.clear();
            element.generation_ = std::move(expired);
        } else {
            element.generation_ = std::make_shared<Generation>(&element, element.name());
        }
        expired.reset();
        element.performBuild();
        element.built_ = true;
        for (Edge* edge : previous) {
            if (!edge->current)
                removeEdge(*edge);
        }
    }
    flush();
}

std::shared_ptr<Generation> Core::expireGeneration(ElementBase& element) {
    auto generation = std::exchange(element.generation_, nullptr);
    if (!generation)
        return generation;
    generation->element = nullptr;
    for (const auto& link : generation->keepAlives) {
        if (std::exchange(link->open, false))
            --element.keepAliveCount_;
    }
    for (const auto& callback : std::exchange(generation->onDispose, {}))
        invokeGuarded(element.name(), "onDispose callback", callback);
    // Cancelling the listenings may let their targets go.
    std::exchange(generation->listenings, {}).clear();
    return generation;
}

void Core::changed(ElementBase& element, Change kind) {
    // Marking neither adds nor removes edges; a selector's projection is user code, so the list is re-checked.
    for (std::size_t i = 0; i < element.dependents_.size(); ++i) {
        const Edge& edge = *element.dependents_[i];
        if (edge.dirtiedBy(kind, element))
            markDirty(*edge.dependent);
    }
    flush();
}

void Core::markDirty(ElementBase& element) {
    if (element.freshness_ == ElementBase::Freshness::dirty)
        return;
    const bool wasClean = element.freshness_ == ElementBase::Freshness::clean;
    element.freshness_ = ElementBase::Freshness::dirty;
    enqueueIfObserved(element);
    if (wasClean) {
        for (const Edge* edge : element.dependents_)
            markCheck(*edge->dependent);
    }
}

void Core::markCheck(ElementBase& element) {
    if (element.freshness_ != ElementBase::Freshness::clean)
        return;
    element.freshness_ = ElementBase::Freshness::check;
    enqueueIfObserved(element);
    for (const Edge* edge : element.dependents_)
        markCheck(*edge->dependent);
}

void Core::enqueueIfObserved(ElementBase& element) {
    if (element.listenerCount_ > 0 && !element.queued_) {
        element.queued_ = true;
        flushQueue_.push_back(&element);
    }
}

void Core::flush() {
    if (flushing_ || busy_ > 0 || disposing_)
        return;
    FlagScope flushing(flushing_);
    while (!flushQueue_.empty()) {
        ElementBase* element = flushQueue_.front();
        flushQueue_.pop_front();
        element->queued_ = false;
        if (element->listenerCount_ > 0)
            ensureFresh(*element);
    }
}

void Core::usageChanged(ElementBase& element) {
    if (disposing_ || element.disposed_)
        return;
    if (!element.isUnused()) {
        unscheduleDisposal(element);
        return;
    }
    if (element.provider().lifetime().isKeptAlive() || element.disposalScheduled_)
        return;
    scheduleDisposal(element);
}

qint64 Core::nowMs() const {
    // The system clock's wall time may jump; its timers run on monotonic time, and so does the queue then.
    if (&clock_ == &Clock::system()) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    return clock_.now().toMSecsSinceEpoch();
}

void Core::scheduleDisposal(ElementBase& element) {
    const qint64 delay = element.provider().lifetime().disposeDelay().count();
    const qint64 due = nowMs() + delay;
    disposals_.push(element, delay, due, ++lastDisposalSequence_);
    element.disposalScheduled_ = true;
    if (disposals_.top().element == &element)
        armDisposalTimer(due);
}

void Core::unscheduleDisposal(ElementBase& element) {
    if (!std::exchange(element.disposalScheduled_, false))
        return;
    // A timer armed for it stays: when it fires with nothing due it re-arms for the next entry.
    disposals_.remove(element);
}

void Core::armDisposalTimer(qint64 dueMs) {
    if (disposalTimer_ && disposalTimerDueMs_ <= dueMs)
        return;
    disposalTimerDueMs_ = dueMs;
    const auto delay = std::chrono::milliseconds(std::max<qint64>(0, dueMs - nowMs()));
    disposalTimer_ = clock_.schedule(delay, [this] {
        const CoreUse use(*this);
        firedTimer_ = std::move(disposalTimer_);
        disposeDue();
    });
}

// Disposes, in due order, the elements whose delay has passed. Those that fall due during this run (a zero delay
// started by a disposal) wait for the next turn of the clock, as a timer of their own would.
void Core::disposeDue() {
    const qint64 now = nowMs();
    const quint64 lastQueued = lastDisposalSequence_;
    while (!disposals_.empty() && !disposing_) {
        const DisposalQueue::Due head = disposals_.top();
        if (head.atMs > now || head.sequence > lastQueued)
            break;
        disposals_.pop();
        head.element->disposalScheduled_ = false;
        checkDisposal(*head.element);
    }
    if (!disposals_.empty() && !disposing_)
        armDisposalTimer(disposals_.top().atMs);
}

void Core::checkDisposal(ElementBase& element) {
    if (!element.disposed_ && element.isUnused() && !element.building_ && !element.refreshing_)
        dispose(element);
}

// Detaches the element from the graph and the queues before calling out (callbacks, cancel hooks, waiters). It stays
// findable, marked disposed, until its own callbacks have run, so that user code they reach (a read, a listen, a
// dependent's build) is refused instead of rebuilding it halfway through its disposal.
void Core::dispose(ElementBase& element) {
    element.disposed_ = true;
    unscheduleDisposal(element);
    if (element.queued_) {
        std::erase(flushQueue_, &element);
        element.queued_ = false;
    }
    for (Edge* edge : std::exchange(element.dependencies_, {}))
        removeEdge(*edge);
    // Only while the whole container goes: nothing may keep pointing at this element.
    for (Edge* edge : std::vector<Edge*>(element.dependents_)) {
        std::erase(edge->dependent->dependencies_, edge);
        removeEdge(*edge);
    }
    const ProviderBase& provider = element.provider();
    const QString name = element.name();

    expireGeneration(element);
    invokeGuarded(name, "cancel hook", [&] { element.endBuild(); });
    element.teardown();
    auto wake = element.takeDisposedCallbacks();
    if (provider.cachedCore_ == this) {
        provider.cachedCore_ = nullptr;
        provider.cachedElement_ = nullptr;
    }
    elements_.erase(&provider);
    for (const auto& callback : wake)
        invokeGuarded(name, "waiter", callback);
    MemberAccess::letGo(provider);
}

void Core::disposeAll() {
    disposing_ = true;
    flushQueue_.clear();
    disposals_.clear();
    disposalTimer_.reset();
    // Dependents first: elements nobody depends on are ready, and an element becomes ready once its last
    // dependent has gone.
    std::vector<ElementBase*> ready;
    for (const auto& [provider, element] : elements_) {
        element->disposalScheduled_ = false;
        if (element->dependents_.empty())
            ready.push_back(element.get());
    }
    while (!elements_.empty()) {
        if (ready.empty())
            ready.push_back(elements_.begin()->second.get());
        ElementBase* next = ready.back();
        ready.pop_back();
        std::vector<ElementBase*> inputs;
        for (const Edge* edge : next->dependencies_)
            inputs.push_back(edge->target);
        dispose(*next);
        for (ElementBase* input : inputs) {
            if (input->dependents_.empty() && !input->disposed_)
                ready.push_back(input);
        }
    }
    firedTimer_.reset();
}

} // namespace platform::provider_detail
