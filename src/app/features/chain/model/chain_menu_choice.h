#pragma once

#include "features/chain/model/chain_mode.h"
#include "features/chain/model/chain_type.h"

#include <optional>

// What choosing an entry of a hop slot's mode menu writes: the chain status first, then the slot's mode.
struct ChainMenuWrite {
    std::optional<ChainStatus> status;
    std::optional<ChainMode> mode;
    bool operator==(const ChainMenuWrite&) const = default;
};

// "Turn off" (no mode) switches the chain off only when it names this slot; a mode turns this slot on with it, and
// thereby the other slot off.
ChainMenuWrite chainMenuChoice(ChainType slot, std::optional<ChainMode> chosen, ChainStatus current);

// The chain status that names the slot.
ChainStatus chainStatusOf(ChainType slot);
