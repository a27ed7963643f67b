#pragma once

#include "singbox/model/option_enums.h"

// The two chained-hop slots: a hop for extra security (it then sets the final address) and one that gets the
// main profile past filtering.
enum class ChainType { extraSecurity, unblocker };

// clang-format off
template <> struct EnumNames<ChainType> { static constexpr std::array names{"extraSecurity", "unblocker"}; };
template <> struct EnumTypeName<ChainType> { static constexpr const char* name = "ChainType"; };
// clang-format on

// Whether the chain status names this slot; off names neither.
bool isEnable(ChainType type, ChainStatus status);
inline bool isDisable(ChainType type, ChainStatus status) {
    return !isEnable(type, status);
}

// "ChainType.extraSecurity", "ChainType.unblocker".
inline QString toString(ChainType type) {
    return enumText(type);
}