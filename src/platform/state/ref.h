#pragma once

#include "state/async_value.h"
#include "state/element.h"
#include "state/listening.h"
#include "state/provider_core.h"
#include "state/settled_awaiter.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace platform {

// A descriptor whose state is an AsyncValue: it has a future (its first settled value).
template <typename P>
concept AsyncProviderDescriptor = ProviderDescriptor<P> && isAsyncValue<typename P::Value>;

// A descriptor that holds a notifier object.
template <typename P>
concept NotifierProviderDescriptor = ProviderDescriptor<P> && requires {
    typename P::NotifierType;
    typename P::Element;
};

// Keeps an auto-dispose provider alive until closed, or until the build that made it ends.
class KeepAliveLink {
public:
    KeepAliveLink() = default;
    void close();

private:
    friend class Ref;
    explicit KeepAliveLink(std::shared_ptr<provider_detail::KeepAliveState> state) : state_(std::move(state)) {}
    std::shared_ptr<provider_detail::KeepAliveState> state_;
};

// A provider's handle on its container during one build. It is cheap to copy; once the provider is rebuilt or
// disposed it is no longer active and every use throws ProviderDisposedError (asynchronous builds take it by
// value and may check isActive() after an await).
class Ref {
public:
    Ref() = default;

    bool isActive() const { return generation_ && generation_->element; }

    // The value, and a rebuild of this provider whenever it changes. Rethrows a build error. The value is handed
    // out without a copy: the reference stays valid until that provider's state next changes, so copy what an
    // asynchronous build keeps across an await.
    template <ProviderDescriptor P>
    const typename P::Value& watch(const P& provider) const {
        auto& self = element();
        const provider_detail::CoreUse use(self.core());
        return provider_detail::stateOf<P>(self.core().watch(self, provider, provider_detail::WatchMode::value))
            .value();
    }

    // A projection of the provider's state (provider.select(project)), and a rebuild of this provider only when
    // the projection of a new state differs from this one (operator==). Rethrows the provider's build error.
    template <typename V, typename F>
    typename Selection<V, F>::Result watch(const Selection<V, F>& selection) const {
        auto& self = element();
        auto& core = self.core();
        const provider_detail::CoreUse use(core);
        auto& target = static_cast<provider_detail::StateElement<V>&>(
            core.watch(self, selection.provider(), provider_detail::WatchMode::selection));
        // The selector is in place before the projection is read, so a state that fails to project still counts
        // as watched and a later one rebuilds this provider.
        auto selector = std::make_unique<provider_detail::Selector<V, F>>(selection.project());
        auto& reader = *selector;
        core.addSelector(self, target, std::move(selector));
        return reader.read(target);
    }

    // The value, without a dependency. Rethrows a build error.
    template <ProviderDescriptor P>
    typename P::Value read(const P& provider) const {
        auto& core = element().core();
        const provider_detail::CoreUse use(core);
        return provider_detail::stateOf<P>(core.read(provider)).value();
    }

    // The notifier object, without a dependency.
    template <NotifierProviderDescriptor P>
    typename P::NotifierType& notifier(const P& provider) const {
        auto& core = element().core();
        const provider_detail::CoreUse use(core);
        return static_cast<typename P::Element&>(core.read(provider)).notifier();
    }

    // Awaits the provider's next settled value; this provider rebuilds when that provider starts a new build or
    // its value is replaced, not when a build it is waiting for finishes.
    template <AsyncProviderDescriptor P>
    QCoro::Task<typename P::Value::ValueType> watchFuture(const P& provider) const {
        auto& self = element();
        const provider_detail::CoreUse use(self.core());
        return provider_detail::awaitSettled(
            provider_detail::stateOf<P>(self.core().watch(self, provider, provider_detail::WatchMode::future)));
    }

    // Awaits the provider's next settled value, without a dependency.
    template <AsyncProviderDescriptor P>
    QCoro::Task<typename P::Value::ValueType> readFuture(const P& provider) const {
        auto& core = element().core();
        const provider_detail::CoreUse use(core);
        return provider_detail::awaitSettled(provider_detail::stateOf<P>(core.read(provider)));
    }

    // Calls onChange(previous, next) or onChange(next) on every change, until this build ends. A selection
    // (provider.select(project)) calls it only when the projection changes, with projections.
    template <typename P, typename OnChange>
        requires ProviderDescriptor<P> || isSelection<P>
    void listen(const P& provider, OnChange&& onChange, ListenOptions options = {}) const {
        auto subscription = provider_detail::listenTo(element().core(), provider, std::forward<OnChange>(onChange),
                                                      std::move(options));
        if (isActive())
            generation_->listenings.push_back(std::move(subscription));
    }

    void invalidate(const ProviderBase& provider) const;
    // Rebuilds this provider (at once when it has listeners, otherwise on its next read).
    void invalidateSelf() const;
    // Runs before the next rebuild of this provider, or when it is disposed.
    void onDispose(std::function<void()> callback) const;
    KeepAliveLink keepAlive() const;

private:
    friend class provider_detail::ElementBase;
    explicit Ref(std::shared_ptr<provider_detail::Generation> generation) : generation_(std::move(generation)) {}

    provider_detail::ElementBase& element() const;

    std::shared_ptr<provider_detail::Generation> generation_;
};

} // namespace platform
