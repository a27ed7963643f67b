#include "state/provider_core.h"

#include "state/provider_errors.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace platform::provider_detail {
namespace {

template <typename T>
bool contains(const std::vector<T*>& items, const T* item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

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

} // namespace

Core::Core(Clock& clock, std::vector<Override> overrides) : clock_(clock) {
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

CoreUse::CoreUse(Core& core) : core_(core), keep_(core.weak_from_this().lock()) {
    ++core_.uses_;
}

CoreUse::~CoreUse() {
    if (--core_.uses_ == 0 && std::exchange(core_.closeWaitsForUse_, false))
        core_.disposeAll();
}

ElementBase* Core::find(const ProviderBase& provider) const {
    const auto it = elements_.find(&provider);
    return it == elements_.end() ? nullptr : it->second.get();
}

ElementBase& Core::create(const ProviderBase& provider) {
    const auto it = overrides_.find(&provider);
    auto element = it != overrides_.end() ? it->second.makeElement(*this) : provider.createElement(*this);
    ElementBase& created = *element;
    elements_.emplace(&provider, std::move(element));
    return created;
}

ElementBase& Core::obtain(const ProviderBase& provider) {
    if (disposing_)
        throw ProviderDisposedError(provider.name());
    ElementBase* element = find(provider);
    if (element)
        throwIfBuilding(*element);
    else
        element = &create(provider);
    ensureFresh(*element);
    return *element;
}

ElementBase& Core::read(const ProviderBase& provider) {
    ElementBase& element = obtain(provider);
    usageChanged(element);
    return element;
}

ElementBase& Core::watch(ElementBase& dependent, const ProviderBase& provider, bool futureOnly) {
    if (disposing_)
        throw ProviderDisposedError(provider.name());
    if (ElementBase* existing = find(provider)) {
        throwIfBuilding(*existing);
        ensureFresh(*existing);
        // The graph stays free of loops edge by edge, so only a new edge needs the search.
        if (!isDependentOf(dependent, *existing))
            throwIfDependsOn(*existing, dependent);
        addEdge(dependent, *existing, futureOnly);
        return *existing;
    }
    // The edge comes first, so that a build that comes back to `dependent` sees the loop.
    ElementBase& created = create(provider);
    addEdge(dependent, created, futureOnly);
    ensureFresh(created);
    return created;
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

void Core::removeListener(const ProviderBase& provider, quint64 id) {
    if (ElementBase* element = find(provider))
        element->removeListener(id);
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
            const ElementBase* child = current->dependencies_[index++];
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

bool Core::isDependentOf(const ElementBase& dependent, const ElementBase& target) {
    return std::any_of(target.dependents_.begin(), target.dependents_.end(),
                       [&](const ElementBase::Dependent& d) { return d.element == &dependent; });
}

void Core::addEdge(ElementBase& dependent, ElementBase& target, bool futureOnly) {
    const bool watchedInThisBuild = contains(dependent.dependencies_, &target);
    if (!watchedInThisBuild)
        dependent.dependencies_.push_back(&target);
    auto it = std::find_if(target.dependents_.begin(), target.dependents_.end(),
                           [&](const ElementBase::Dependent& d) { return d.element == &dependent; });
    if (it == target.dependents_.end())
        target.dependents_.push_back({&dependent, futureOnly});
    else
        it->futureOnly = watchedInThisBuild ? (it->futureOnly && futureOnly) : futureOnly;
    usageChanged(target);
}

void Core::removeEdge(ElementBase& dependent, ElementBase& target) {
    std::erase_if(target.dependents_, [&](const ElementBase::Dependent& d) { return d.element == &dependent; });
    usageChanged(target);
}

void Core::ensureFresh(ElementBase& element) {
    if (element.freshness_ == ElementBase::Freshness::clean || element.refreshing_ || element.building_)
        return;
    {
        // Inputs first: one that changes marks this element dirty before it rebuilds, so it rebuilds once however
        // many of its inputs changed.
        FlagScope refreshing(element.refreshing_);
        const auto dependencies = element.dependencies_;
        for (ElementBase* dependency : dependencies)
            ensureFresh(*dependency);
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
        expireGeneration(element);
        element.endBuild();
        const auto previous = std::exchange(element.dependencies_, {});
        element.generation_ = std::make_shared<Generation>(&element, element.name());
        element.performBuild();
        element.built_ = true;
        for (ElementBase* old : previous) {
            if (!contains(element.dependencies_, old))
                removeEdge(element, *old);
        }
    }
    flush();
}

void Core::expireGeneration(ElementBase& element) {
    const auto generation = std::exchange(element.generation_, nullptr);
    if (!generation)
        return;
    generation->element = nullptr;
    for (const auto& link : generation->keepAlives) {
        if (std::exchange(link->open, false))
            --element.keepAliveCount_;
    }
    for (const auto& callback : std::exchange(generation->onDispose, {}))
        invokeGuarded(element.name(), "onDispose callback", callback);
    // Cancelling the listenings may let their targets go.
    std::exchange(generation->listenings, {}).clear();
}

void Core::changed(ElementBase& element, Change kind) {
    const auto dependents = element.dependents_;
    for (const auto& dependent : dependents) {
        if (kind == Change::settled && dependent.futureOnly)
            continue;
        markDirty(*dependent.element);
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
        for (const auto& dependent : element.dependents_)
            markCheck(*dependent.element);
    }
}

void Core::markCheck(ElementBase& element) {
    if (element.freshness_ != ElementBase::Freshness::clean)
        return;
    element.freshness_ = ElementBase::Freshness::check;
    enqueueIfObserved(element);
    for (const auto& dependent : element.dependents_)
        markCheck(*dependent.element);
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
        element.disposeTimer_.reset();
        return;
    }
    if (element.provider().lifetime().isKeptAlive() || element.disposeTimer_)
        return;
    element.disposeTimer_ = clock_.schedule(element.provider().lifetime().disposeDelay(), [this, &element] {
        const CoreUse use(*this);
        firedTimers_.clear();
        firedTimers_.push_back(std::move(element.disposeTimer_));
        checkDisposal(element);
    });
}

void Core::checkDisposal(ElementBase& element) {
    if (!element.disposed_ && element.isUnused() && !element.building_ && !element.refreshing_)
        dispose(element);
}

void Core::dispose(ElementBase& element) {
    element.disposed_ = true;
    expireGeneration(element);
    element.endBuild();
    for (ElementBase* dependency : std::exchange(element.dependencies_, {}))
        removeEdge(element, *dependency);
    // Only while the whole container goes: nothing may keep pointing at this element.
    for (const auto& dependent : std::exchange(element.dependents_, {}))
        std::erase(dependent.element->dependencies_, &element);
    element.teardown();
    const QString name = element.name();
    auto wake = element.takeDisposedCallbacks();
    if (element.queued_)
        std::erase(flushQueue_, &element);
    elements_.erase(&element.provider());
    for (const auto& callback : wake)
        invokeGuarded(name, "waiter", callback);
}

void Core::disposeAll() {
    disposing_ = true;
    flushQueue_.clear();
    while (!elements_.empty()) {
        ElementBase* next = elements_.begin()->second.get();
        for (const auto& [provider, element] : elements_) {
            if (element->dependents_.empty()) {
                next = element.get();
                break;
            }
        }
        dispose(*next);
    }
    firedTimers_.clear();
}

} // namespace platform::provider_detail
