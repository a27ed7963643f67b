#pragma once

#include <QStringBuilder>

#include <functional>
#include <type_traits>
#include <utility>

namespace platform::provider_detail {

template <typename T>
inline constexpr bool isStringBuilder = false;
template <typename A, typename B>
inline constexpr bool isStringBuilder<QStringBuilder<A, B>> = true;

template <typename Builder, typename F>
inline constexpr bool returnsStringBuilder = false;
template <typename R, typename... Params, typename F>
    requires std::is_invocable_v<F&, Params...>
inline constexpr bool returnsStringBuilder<std::function<R(Params...)>, F> =
    isStringBuilder<std::remove_cvref_t<std::invoke_result_t<F&, Params...>>>;

// The builder as the descriptor stores it. A lambda whose deduced result is a lazy string concatenation (a + b
// under QT_USE_QSTRINGBUILDER) would hand back references to its own temporaries, so it is refused.
template <typename Builder, typename F>
Builder eagerBuilder(F&& build) {
    static_assert(!returnsStringBuilder<Builder, std::remove_cvref_t<F>>,
                  "the builder returns a QStringBuilder that refers to its temporaries: declare its return type");
    return Builder(std::forward<F>(build));
}

} // namespace platform::provider_detail
