#pragma once

#include "singbox/model/option_enums.h"

// The two chained-hop slots.
enum class ChainType { extraSecurity, unblocker };
// How a hop is served.
enum class ChainMode { psiphon, warp, profile };

// clang-format off
template <> struct EnumNames<ChainType> { static constexpr std::array names{"extraSecurity", "unblocker"}; };
template <> struct EnumTypeName<ChainType> { static constexpr const char* name = "ChainType"; };
template <> struct EnumNames<ChainMode> { static constexpr std::array names{"psiphon", "warp", "profile"}; };
template <> struct EnumTypeName<ChainMode> { static constexpr const char* name = "ChainMode"; };
template <> struct EnumKeys<ChainMode> { static constexpr std::array keys{"psiphon", "warp_auto", "profile"}; };
// clang-format on

// Whether the chain status names this slot.
bool isEnable(ChainType type, ChainStatus status);
inline bool isDisable(ChainType type, ChainStatus status) {
    return !isEnable(type, status);
}

// warp for the key of any WARP tunnel; else the mode with that key; else none.
std::optional<ChainMode> chainModeFromKey(const QString& key);
// psiphon or warp by name; anything else (profile included) is the fallback.
ChainMode chainModeFromStored(const QString& name, ChainMode fallback);

QString present(ChainMode mode, const Translations& t);
