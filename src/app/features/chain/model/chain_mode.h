#pragma once

#include "features/chain/model/chain_type.h"

// How a hop is served.
enum class ChainMode { psiphon, warp, profile };

// clang-format off
template <> struct EnumNames<ChainMode> { static constexpr std::array names{"psiphon", "warp", "profile"}; };
template <> struct EnumTypeName<ChainMode> { static constexpr const char* name = "ChainMode"; };
// The words the option set hands to the core for a hop's mode; a WARP hop is named by its tunnel's key instead.
template <> struct EnumKeys<ChainMode> { static constexpr std::array keys{"psiphon", "warp_auto", "profile"}; };
// clang-format on

// warp for the key of any WARP tunnel; else the mode with that key; else none.
std::optional<ChainMode> chainModeFromKey(const QString& key);
// psiphon or warp by name; anything else (profile included) is the fallback, so a stored profile reads back as the
// slot's default.
ChainMode chainModeFromStored(const QString& name, ChainMode fallback);

// "Psiphon", "WARP", "Profile".
QString present(ChainMode mode, const Translations& t);

// "ChainMode.psiphon", ...
inline QString toString(ChainMode mode) {
    return enumText(mode);
}
