/*
 * Turns a callback into a registered listener on a provider's element and hands back the
 * Subscription that removes it. Both listenTo overloads end in listenToElement, which obtains the
 * element, adds the listener and, on request, fires it at once. The Selection overload first wraps
 * the callback in a filter that remembers the last projection, so it obtains the element itself to
 * seed that memory.
 */
#pragma once

#include "async/subscription.h"
#include "state/element.h"
#include "state/provider_core.h"

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>

namespace platform::provider_detail {

// Accepts onChange(previous, next) or onChange(next).
template <typename V, typename F>
typename StateElement<V>::OnChange adaptOnChange(F&& onChange) {
    // The two-argument form is tested first, so a callable that accepts both forms gets the
    // previous value too.
    if constexpr (std::is_invocable_v<F&, const std::optional<V>&, const V&>) {
        return std::forward<F>(onChange);
    } else {
        static_assert(std::is_invocable_v<F&, const V&>, "a listener takes (previous, next) or (next)");
        return [f = std::forward<F>(onChange)](const std::optional<V>&, const V& next) mutable { f(next); };
    }
}

template <typename V>
Subscription listenToElement(Core& core, const ProviderBase& provider, typename StateElement<V>::OnChange onChange,
                             ListenOptions options) {
    const CoreUse use(core);
    auto& element = static_cast<StateElement<V>&>(core.obtain(provider));
    const quint64 id = element.addListener({std::move(onChange), std::move(options.onError), {}});
    // Holds the container weakly and finds the listener by provider and id, so cancelling after
    // the container is gone does nothing.
    Subscription subscription([weak = core.weak_from_this(), target = &provider, id] {
        if (const auto owner = weak.lock())
            owner->removeListener(target, id);
    });
    if (options.fireImmediately)
        element.fireCurrent(id);
    return subscription;
}


template <ProviderDescriptor P, typename F>
Subscription listenTo(Core& core, const P& provider, F&& onChange, ListenOptions options) {
    return listenToElement<typename P::Value>(core, provider, adaptOnChange<typename P::Value>(std::forward<F>(onChange)),
                                              std::move(options));
}

// A listening on a projection: the listener hears projections, and only when the projection of a new state
// differs from the last one it heard (or would have heard).
template <typename V, typename Project, typename F>
Subscription listenTo(Core& core, const Selection<V, Project>& selection, F&& onChange, ListenOptions options) {
    using R = typename Selection<V, Project>::Result;
    static_assert(std::equality_comparable<R>, "a selection projects to a value with operator==");
    const CoreUse use(core);
    auto& element = static_cast<StateElement<V>&>(core.obtain(selection.provider()));
    std::optional<R> initial;
    // In an error state there is no value to project: last starts empty and the first value gets
    // through.
    if (const V* value = std::get_if<V>(&element.state()))
        initial.emplace(std::invoke(selection.project(), *value));
    typename StateElement<V>::OnChange forward =
        [project = selection.project(), last = std::move(initial), onChange = adaptOnChange<R>(std::forward<F>(onChange)),
         immediatePending = options.fireImmediately](const std::optional<V>& previous, const V& next) mutable {
            R projected = std::invoke(project, next);
            // fireImmediately hands over the current projection even though it has not changed.
            const bool immediate = !previous && std::exchange(immediatePending, false);
            if (!immediate && last && *last == projected)
                return;
            // With a length projection, "ab" seeds last = 2; "cd" also gives 2 and is dropped,
            // while "abc" calls onChange(2, 3). last is updated before the callback, so a nested
            // notification compares against the new projection.
            std::optional<R> before = immediate ? std::nullopt : std::exchange(last, projected);
            if (immediate)
                last = projected;
            onChange(before, projected);
        };
    return listenToElement<V>(core, selection.provider(), std::move(forward), std::move(options));
}

} // namespace platform::provider_detail
