#pragma once

#include "async/clock.h"
#include "async/error.h"
#include "async/subscription.h"
#include "state/provider_base.h"

#include <QString>

#include <concepts>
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

// Runs a callback given by user code; what it throws is logged, never passed on into the container.
void invokeGuarded(const QString& providerName, const char* what, const std::function<void()>& callback);

// Held while the container runs user code (listeners, builders, callbacks) that may destroy the container: its
// disposal then waits until the outermost use has ended, so no call in progress is left in freed memory.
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
    friend class BuildScope;
    friend class platform::Ref;
    friend class platform::KeepAliveLink;

    enum class Freshness : quint8 { clean, check, dirty };
    struct Dependent {
        ElementBase* element;
        bool futureOnly;
    };

    bool isUnused() const { return listenerCount_ == 0 && dependents_.empty() && keepAliveCount_ == 0; }

    const ProviderBase& provider_;
    Core& core_;
    std::shared_ptr<Generation> generation_;
    std::vector<ElementBase*> dependencies_;
    std::vector<Dependent> dependents_;
    std::unique_ptr<TimerHandle> disposeTimer_;
    int listenerCount_ = 0;
    int keepAliveCount_ = 0;
    Freshness freshness_ = Freshness::dirty;
    bool built_ = false;
    bool building_ = false;
    bool refreshing_ = false;
    bool queued_ = false;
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
template <typename V>
class StateElement : public ElementBase {
public:
    using State = std::variant<std::monostate, V, Error>;
    using OnChange = std::function<void(const std::optional<V>& previous, const V& next)>;
    struct Listener {
        OnChange onChange;
        std::function<void(const Error&)> onError;
        std::function<void()> onDisposed;
    };

    using ElementBase::ElementBase;

    const State& state() const { return state_; }

    // The value; rethrows the build's error as it was thrown.
    const V& value() const {
        if (const Error* error = std::get_if<Error>(&state_))
            error->rethrow();
        if (const V* value = std::get_if<V>(&state_))
            return *value;
        throw std::logic_error(QString(name() % QStringLiteral(" was read before its first build ended")).toStdString());
    }

    quint64 addListener(Listener listener) {
        const quint64 id = listenerAdded();
        listeners_.push_back({id, std::make_shared<Entry>(std::move(listener))});
        return id;
    }

    void removeListener(quint64 id) override {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            if (it->first == id) {
                it->second->active = false;
                listeners_.erase(it);
                listenerRemoved();
                return;
            }
        }
    }

    // Tells one listener the current state, as if it had just been set.
    void fireCurrent(quint64 id) {
        for (const auto& [entryId, entry] : listeners_) {
            if (entryId == id) {
                deliver(*entry, std::nullopt, State(state_));
                return;
            }
        }
    }

    void setState(State next, Change kind) {
        State previous = std::exchange(state_, std::move(next));
        if (kind == Change::initial || sameState<V>(previous, state_))
            return;
        const CoreUse use(this->core());
        const quint64 change = ++changes_;
        std::optional<V> previousValue;
        if (V* value = std::get_if<V>(&previous))
            previousValue.emplace(std::move(*value));
        const State current = state_;
        const auto snapshot = listeners_;
        for (const auto& entry : snapshot) {
            // A listener that set a newer state has had it delivered to everyone: this one is stale now.
            if (changes_ != change || this->isContainerClosed())
                break;
            if (entry.second->active)
                deliver(*entry.second, previousValue, current);
        }
        stateChanged(kind);
    }

    std::vector<std::function<void()>> takeDisposedCallbacks() override {
        std::vector<std::function<void()>> callbacks;
        for (const auto& entry : std::exchange(listeners_, {})) {
            entry.second->active = false;
            if (entry.second->listener.onDisposed)
                callbacks.push_back(std::move(entry.second->listener.onDisposed));
        }
        return callbacks;
    }

private:
    struct Entry {
        explicit Entry(Listener l) : listener(std::move(l)) {}
        Listener listener;
        bool active = true;
    };

    void deliver(const Entry& entry, const std::optional<V>& previous, const State& current) {
        if (const V* value = std::get_if<V>(&current)) {
            if (entry.listener.onChange)
                invokeGuarded(name(), "listener", [&] { entry.listener.onChange(previous, *value); });
        } else if (const Error* error = std::get_if<Error>(&current)) {
            if (entry.listener.onError)
                invokeGuarded(name(), "error listener", [&] { entry.listener.onError(*error); });
        }
    }

    State state_;
    quint64 changes_ = 0;
    std::vector<std::pair<quint64, std::shared_ptr<Entry>>> listeners_;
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
