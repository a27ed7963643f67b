/*
 * A pure mapping from a menu pick to the settings to write, where an empty member leaves its
 * setting alone: turning off extraSecurity while unblocker is current writes nothing.
 */
#include "features/chain/model/chain_menu_choice.h"

ChainStatus chainStatusOf(ChainType slot) {
    return slot == ChainType::extraSecurity ? ChainStatus::extraSecurity : ChainStatus::unblocker;
}

ChainMenuWrite chainMenuChoice(ChainType slot, std::optional<ChainMode> chosen, ChainStatus current) {
    if (!chosen)
        return {isEnable(slot, current) ? std::optional(ChainStatus::off) : std::nullopt, std::nullopt};
    return {chainStatusOf(slot), *chosen};
}
