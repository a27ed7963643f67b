#pragma once

#include "async/subscription.h"
#include "state/element.h"
#include "state/provider_core.h"

#include <optional>
#include <type_traits>

namespace platform::provider_detail {

// Accepts onChange(previous, next) or onChange(next).
template <typename V, typename F>
typename StateElement<V>::OnChange adaptOnChange(F&& onChange) {
    if constexpr (std::is_invocable_v<F&, const std::optional<V>&, const V&>) {
        return std::forward<F>(onChange);
    } else {
        static_assert(std::is_invocable_v<F&, const V&>, "a listener takes (previous, next) or (next)");
        return [f = std::forward<F>(onChange)](const std::optional<V>&, const V& next) mutable { f(next); };
    }
}

template <ProviderDescriptor P, typename F>
Subscription listenTo(Core& core, const P& provider, F&& onChange, ListenOptions options) {
    using V = typename P::Value;
    const CoreUse use(core);
    auto& element = stateOf<P>(core.obtain(provider));
    const quint64 id =
        element.addListener({adaptOnChange<V>(std::forward<F>(onChange)), std::move(options.onError), {}});
    Subscription subscription([weak = core.weak_from_this(), target = &provider, id] {
        if (const auto owner = weak.lock())
            owner->removeListener(*target, id);
    });
    if (options.fireImmediately)
        element.fireCurrent(id);
    return subscription;
}

} // namespace platform::provider_detail
