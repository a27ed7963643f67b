#pragma once

#include "async/clock.h"
#include "async/subscription.h"
#include "state/listening.h"
#include "state/override.h"
#include "state/provider_core.h"
#include "state/provider_errors.h"
#include "state/ref.h"
#include "state/settled_awaiter.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace platform {

// Holds the state of every provider read from it. Everything happens on the thread that made it (the GUI thread);
// using it from another thread throws std::logic_error.
//
// A change is propagated at once: listeners are called synchronously, and every provider that has listeners and
// depends on the change is rebuilt before the changing call returns, each once. Auto-dispose providers are
// disposed through the clock, after their lifetime's delay, once nothing watches or listens to them (a provider
// only read is disposed the same way). Destroying the container disposes everything.
class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<Override> overrides = {}, Clock& clock = Clock::system())
        : core_(std::make_shared<provider_detail::Core>(clock, std::move(overrides))) {}
    ~ProviderContainer() { core_->close(); }
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    // The current value; rethrows a build error as it was thrown.
    template <ProviderDescriptor P>
    typename P::Value read(const P& provider) {
        const provider_detail::CoreUse use(*core_);
        return provider_detail::stateOf<P>(core_->read(provider)).value();
    }

    template <NotifierProviderDescriptor P>
    typename P::NotifierType& notifier(const P& provider) {
        const provider_detail::CoreUse use(*core_);
        return static_cast<typename P::Element&>(core_->read(provider)).notifier();
    }

    // The next settled value of an asynchronous provider (its data, or its error thrown).
    template <AsyncProviderDescriptor P>
    QCoro::Task<typename P::Value::ValueType> future(const P& provider) {
        const provider_detail::CoreUse use(*core_);
        return provider_detail::awaitSettled(provider_detail::stateOf<P>(core_->read(provider)));
    }

    // Calls onChange(previous, next) or onChange(next) on every change until the subscription ends; keeps the
    // provider alive meanwhile. A selection (provider.select(project)) calls it only when the projection changes,
    // with projections.
    template <typename P, typename OnChange>
        requires ProviderDescriptor<P> || isSelection<P>
    Subscription listen(const P& provider, OnChange&& onChange, ListenOptions options = {}) {
        return provider_detail::listenTo(*core_, provider, std::forward<OnChange>(onChange), std::move(options));
    }

    // Rebuilds the provider: at once when something listens to it (or to a dependent), else on its next read.
    void invalidate(const ProviderBase& provider) {
        const provider_detail::CoreUse use(*core_);
        core_->invalidate(provider);
    }

    // invalidate, then read. A listener may destroy this container during the invalidate: the read is then
    // refused (ProviderDisposedError) without touching it.
    template <ProviderDescriptor P>
    typename P::Value refresh(const P& provider) {
        const auto core = core_;
        const provider_detail::CoreUse use(*core);
        core->invalidate(provider);
        if (core->isClosed())
            throw ProviderDisposedError(provider.name());
        return provider_detail::stateOf<P>(core->read(provider)).value();
    }

    bool exists(const ProviderBase& provider) const {
        core_->requireOwnerThread();
        return core_->find(provider) != nullptr;
    }

private:
    std::shared_ptr<provider_detail::Core> core_;
};

} // namespace platform
