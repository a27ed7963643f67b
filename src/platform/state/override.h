#pragma once

#include "state/eager_builder.h"
#include "state/element.h"

#include <concepts>
#include <functional>
#include <memory>

namespace platform {

// Replaces how one provider (or one family member) is built in a container: a fixed value or another builder.
// Made by overrideWithValue / overrideWith and given to the container at construction.
class Override {
public:
    using MakeElement = std::function<std::unique_ptr<provider_detail::ElementBase>(const ProviderBase& identity,
                                                                                    provider_detail::Core& core)>;

    // An overridden family member is never freed: the override keeps naming it.
    Override(const ProviderBase& target, MakeElement make) : target_(&target), make_(std::move(make)) {
        provider_detail::MemberAccess::hold(target);
    }

    const ProviderBase& target() const { return *target_; }
    std::unique_ptr<provider_detail::ElementBase> makeElement(provider_detail::Core& core) const {
        return make_(*target_, core);
    }

private:
    const ProviderBase* target_;
    MakeElement make_;
};

// The provider's state is `value` (an AsyncValue for asynchronous providers). Notifier providers are overridden
// with another notifier through overrideWith instead.
template <ProviderDescriptor P>
    requires(!requires { typename P::NotifierType; })
Override overrideWithValue(const P& provider, typename P::Value value) {
    using Value = typename P::Value;
    return Override(provider, [value = std::move(value)](const ProviderBase& identity, provider_detail::Core& core) {
        return std::make_unique<provider_detail::FixedElement<Value>>(identity, core, value);
    });
}

// The provider is built by `build` (of the provider's own builder type; a notifier factory for notifier providers).
template <ProviderDescriptor P, typename F>
    requires std::constructible_from<typename P::Builder, F>
Override overrideWith(const P& provider, F&& build) {
    auto shared = std::make_shared<const typename P::Builder>(
        provider_detail::eagerBuilder<typename P::Builder>(std::forward<F>(build)));
    return Override(provider, [shared](const ProviderBase& identity, provider_detail::Core& core) {
        return P::makeElement(identity, core, shared);
    });
}

} // namespace platform
