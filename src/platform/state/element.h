#pragma once

#include "async/clock.h"
#include "async/error.h"
#include "async/subscription.h"
#include "state/disposal_queue.h"
#include "state/provider_base.h"

#include <QString>
#include <QStringBuilder>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class KeepAliveLink;
class Ref;

// Options of a listening.
struct ListenOptions {
    // Calls the listener at once with the current value (no previous value).
    bool fireImmediately = false;
    // Hears the build errors of providers whose state is not an AsyncValue; without it they are not reported.
    std::function<void(const Error&)> onError = {};
};

namespace provider_detail {

class ElementBase;

// Why a state changed. `initial` reaches nobody; a `settled` change (an asynchronous build finishing) does not
// rebuild dependents that only await the provider's future.
enum class Change { initial, rebuilt, settled, set };

struct Generation;

struct KeepAliveState {
    std::weak_ptr<Generation> generation;
    bool open = true;
};

// What one build of an element registered; it expires when the next build starts or the element is disposed.
struct Generation {
    Generation(ElementBase* owner, QString name) : element(owner), providerName(std::move(name)) {}

    ElementBase* element; // null once expired
    QString providerName;
    std::vector<std::function<void()>> onDispose;
    std::vector<Subscription> listenings;
    std::vector<std::shared_ptr<KeepAliveState>> keepAlives;
};

// Logs what a callback given by user code threw (the exception being handled).
void logCallbackFailure(const QString& providerName, const char* what) noexcept;

// Runs a callback given by user code; what it throws is logged, never passed on into the container. A template, so
// that calling a listener costs no allocation.
template <typename F>
void invokeGuarded(const QString& providerName, const char* what, F&& callback) noexcept {
    try {
        std::forward<F>(callback)();
    } catch (...) {
        logCallbackFailure(providerName, what);
    }
}

// Held while the container runs user code (listeners, builders, callbacks) that may destroy the container: its
// disposal then waits until the outermost use has ended, so no call in progress is left in freed memory. Taking
// one off the container's thread throws.
class CoreUse {
public:
    explicit CoreUse(Core& core);
    ~CoreUse();
    CoreUse(const CoreUse&) = delete;
    CoreUse& operator=(const CoreUse&) = delete;

private:
    Core& core_;
    std::shared_ptr<Core> keep_;
};

// Decides, when a watched element changes, whether a dependent that reads only a projection of it must rebuild.
class SelectorBase {
public:
    virtual ~SelectorBase() = default;
    // Whether the projection of the target's current state differs from the one the dependent last read.
    virtual bool changed(const ElementBase& target) const = 0;
};

// How a dependent watches a target.
enum class WatchMode : quint8 { value, future, selection };

// One dependency: `dependent` watched `target` in its current build. Owned by the Core; both ends point at it, the
// target's list by position so that adding and removing an edge costs constant time.
struct Edge {
    ElementBase* dependent = nullptr;
    ElementBase* target = nullptr;
    std::size_t targetSlot = 0;  // position in target->dependents_
    bool watchesValue = false;   // any change rebuilds the dependent
    bool watchesFuture = false;  // a new build or a replaced value rebuilds it, not a build that settles
    bool current = true;         // watched by the dependent's latest build
    std::vector<std::unique_ptr<SelectorBase>> selectors;

    bool dirtiedBy(Change kind, const ElementBase& changed) const {
        if (watchesValue || (watchesFuture && kind != Change::settled))
            return true;
        for (const auto& selector : selectors) {
            if (selector->changed(changed))
                return true;
        }
        return false;
    }
};

// The container's record of one provider: its place in the dependency graph and its lifecycle. The typed state
// lives in StateElement<V>.
class ElementBase {
public:
    ElementBase(const ProviderBase& identity, Core& core) : provider_(identity), core_(core) {}
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;
    virtual ~ElementBase();

    const ProviderBase& provider() const { return provider_; }
    const QString& name() const { return provider_.name(); }
    Core& core() const { return core_; }
    // The container is gone (its disposal may still wait for a call in progress).
    bool isContainerClosed() const;
    const std::shared_ptr<Generation>& generation() const { return generation_; }
    bool hasBuilt() const { return built_; }
    // Being disposed or gone: it can no longer be read, watched or listened to.
    bool isDisposed() const { return disposed_; }

    // Runs the provider's build and sets the state.
    virtual void performBuild() = 0;
    virtual void removeListener(quint64 id) = 0;
    // Drops every listener, handing back what must run once the element is gone (waiters to wake).
    virtual std::vector<std::function<void()>> takeDisposedCallbacks() = 0;
    // Stops what the last build started outside its generation (a stream subscription).
    virtual void endBuild() {}
    // Releases what lives as long as the element (the notifier).
    virtual void teardown() {}

protected:
    Ref currentRef() const;
    Change buildChange() const { return built_ ? Change::rebuilt : Change::initial; }
    void stateChanged(Change kind);
    quint64 listenerAdded();
    void listenerRemoved();

private:
    friend class Core;
    friend class DisposalQueue;
    friend class BuildScope;
    friend class platform::Ref;
    friend class platform::KeepAliveLink;

    enum class Freshness : quint8 { clean, check, dirty };

    bool isUnused() const { return listenerCount_ == 0 && dependents_.empty() && keepAliveCount_ == 0; }

    const ProviderBase& provider_;
    Core& core_;
    std::shared_ptr<Generation> generation_;
    std::vector<Edge*> dependencies_; // in the order the build watched them
    std::vector<Edge*> dependents_;
    // Where its entry is in the container's disposal queue, while disposalScheduled_.
    std::uint32_t disposalLane_ = 0;
    std::size_t disposalIndex_ = 0;
    int listenerCount_ = 0;
    int keepAliveCount_ = 0;
    Freshness freshness_ = Freshness::dirty;
    bool built_ = false;
    bool building_ = false;
    bool refreshing_ = false;
    bool queued_ = false;
    bool disposalScheduled_ = false;
    bool disposed_ = false;
};

// Marks the span of a user build: reading the element from inside it is a dependency cycle.
class BuildScope {
public:
    explicit BuildScope(ElementBase& element);
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

private:
    ElementBase& element_;
};

template <typename V>
bool sameState(const std::variant<std::monostate, V, Error>& a, const std::variant<std::monostate, V, Error>& b) {
    if (a.index() != b.index())
        return false;
    if (const V* value = std::get_if<V>(&a)) {
        if constexpr (std::equality_comparable<V>)
            return *value == std::get<V>(b);
        else
            return false;
    }
    if (const Error* error = std::get_if<Error>(&a))
        return error->exception == std::get<Error>(b).exception;
    return true;
}

// An element whose state is a V, or the error its build threw.
//
// The state is shared and immutable: a delivery holds the state it delivers, so a listener that sets a newer state
// leaves the one it was handed intact, and nothing is copied to hand a state out. Listeners are called in the order
// they were added; one added during a delivery hears the next change, one removed during it hears nothing more.
template <typename V>
class StateElement : public ElementBase {
public:
    using StateValue = V;
    using State = std::variant<std::monostate, V, Error>;
    using OnChange = std::function<void(const std::optional<V>& previous, const V& next)>;
    struct Listener {
        OnChange onChange;
        std::function<void(const Error&)> onError;
        std::function<void()> onDisposed;
    };

    StateElement(const ProviderBase& identity, Core& core) : ElementBase(identity, core), state_(emptyState()) {}

    const State& state() const { return *state_; }

    // The value; rethrows the build's error as it was thrown.
    const V& value() const {
        if (const Error* error = std::get_if<Error>(state_.get()))
            error->rethrow();
        if (const V* value = std::get_if<V>(state_.get()))
            return *value;
        throw std::logic_error(QString(name() % QStringLiteral(" was read before its first build ended")).toStdString());
    }

    quint64 addListener(Listener listener) {
        const quint64 id = listenerAdded();
        listeners_.push_back(std::make_unique<Entry>(id, std::move(listener)));
        return id;
    }

    void removeListener(quint64 id) override {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            Entry& entry = **it;
            if (entry.id != id || !entry.active)
                continue;
            entry.active = false;
            // During a delivery the entry may be the one running: it is erased once the delivery is over.
            if (delivering_ > 0)
                compactPending_ = true;
            else
                listeners_.erase(it);
            listenerRemoved();
            return;
        }
    }

    // Tells one listener the current state, as if it had just been set.
    void fireCurrent(quint64 id) {
        const auto current = state_;
        for (const auto& entry : listeners_) {
            if (entry->id == id && entry->active) {
                const DeliveryScope scope(*this);
                deliver(*entry, std::nullopt, *current);
                return;
            }
        }
    }

    void setState(State next, Change kind) {
        // An equal state changes nothing: the one held stays.
        if (kind != Change::initial && sameState<V>(*state_, next))
            return;
        std::shared_ptr<State> previous = std::exchange(state_, std::make_shared<State>(std::move(next)));
        if (kind == Change::initial)
            return;
        const CoreUse use(this->core());
        const quint64 change = ++changes_;
        std::optional<V> previousValue;
        if (V* value = std::get_if<V>(previous.get())) {
            // Nobody else holds the replaced state (an outer delivery might): its value can be moved out.
            if (previous.use_count() == 1)
                previousValue.emplace(std::move(*value));
            else
                previousValue.emplace(*value);
        }
        previous.reset();
        const std::shared_ptr<const State> current = state_;
        {
            const DeliveryScope scope(*this);
            const std::size_t count = listeners_.size();
            for (std::size_t i = 0; i < count && i < listeners_.size(); ++i) {
                // A listener that set a newer state has had it delivered to everyone: this one is stale now.
                if (changes_ != change || this->isContainerClosed())
                    break;
                Entry& entry = *listeners_[i];
                if (entry.active)
                    deliver(entry, previousValue, *current);
            }
        }
        // A newer state set meanwhile has already gone to the dependents.
        if (changes_ == change && !this->isContainerClosed())
            stateChanged(kind);
    }

    std::vector<std::function<void()>> takeDisposedCallbacks() override {
        std::vector<std::function<void()>> callbacks;
        for (const auto& entry : listeners_) {
            if (!entry->active)
                continue;
            entry->active = false;
            if (entry->listener.onDisposed)
                callbacks.push_back(std::move(entry->listener.onDisposed));
        }
        if (delivering_ > 0)
            compactPending_ = true;
        else
            listeners_.clear();
        return callbacks;
    }

private:
    struct Entry {
        Entry(quint64 entryId, Listener l) : id(entryId), listener(std::move(l)) {}
        quint64 id;
        Listener listener;
        bool active = true;
    };

    // Counts nested deliveries; erasing removed listeners waits for the outermost to end.
    class DeliveryScope {
    public:
        explicit DeliveryScope(StateElement& element) : element_(element) { ++element_.delivering_; }
        ~DeliveryScope() {
            if (--element_.delivering_ == 0 && std::exchange(element_.compactPending_, false))
                std::erase_if(element_.listeners_, [](const auto& entry) { return !entry->active; });
        }
        DeliveryScope(const DeliveryScope&) = delete;
        DeliveryScope& operator=(const DeliveryScope&) = delete;

    private:
        StateElement& element_;
    };

    static std::shared_ptr<State> emptyState() {
        static const std::shared_ptr<State> empty = std::make_shared<State>();
        return empty;
    }

    void deliver(const Entry& entry, const std::optional<V>& previous, const State& current) {
        if (const V* value = std::get_if<V>(&current)) {
            if (entry.listener.onChange)
                invokeGuarded(name(), "listener", [&] { entry.listener.onChange(previous, *value); });
        } else if (const Error* error = std::get_if<Error>(&current)) {
            if (entry.listener.onError)
                invokeGuarded(name(), "error listener", [&] { entry.listener.onError(*error); });
        }
    }

    // Never modified in place: a new state replaces the pointer.
    std::shared_ptr<State> state_;
    quint64 changes_ = 0;
    std::vector<std::unique_ptr<Entry>> listeners_;
    int delivering_ = 0;
    bool compactPending_ = false;
};

// Watches a projection of a V: remembers the projection the dependent last read and reports a change only when a
// new state projects to a different value (operator==). An error state, or a projection that throws, is a change.
template <typename V, typename F>
class Selector final : public SelectorBase {
public:
    using Result = std::decay_t<std::invoke_result_t<const F&, const V&>>;
    static_assert(std::equality_comparable<Result>, "a selection projects to a value with operator==");

    explicit Selector(F project) : project_(std::move(project)) {}

    // The projection of the target's value, remembered; rethrows the target's error.
    Result read(const StateElement<V>& target) {
        Result result = std::invoke(project_, target.value());
        last_.emplace(result);
        return result;
    }

    bool changed(const ElementBase& target) const override {
        const V* value = std::get_if<V>(&static_cast<const StateElement<V>&>(target).state());
        if (!value || !last_)
            return true;
        try {
            return !(std::invoke(project_, *value) == *last_);
        } catch (...) {
            return true;
        }
    }

private:
    F project_;
    std::optional<Result> last_;
};

// The typed element behind a descriptor (overrides build elements of the same state type).
template <ProviderDescriptor P>
StateElement<typename P::Value>& stateOf(ElementBase& element) {
    return static_cast<StateElement<typename P::Value>&>(element);
}

// The element of a value override: its state is that value, always.
template <typename V>
class FixedElement final : public StateElement<V> {
public:
    FixedElement(const ProviderBase& identity, Core& core, V value)
        : StateElement<V>(identity, core), value_(std::move(value)) {}

    void performBuild() override { this->setState(value_, this->buildChange()); }

private:
    V value_;
};

} // namespace provider_detail
} // namespace platform
