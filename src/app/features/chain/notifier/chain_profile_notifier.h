#pragma once

#include "features/chain/model/chain_type.h"
#include "features/profile/model/profile_entity.h"
#include "state/providers.h"

#include <optional>

// The profile one chained-hop slot uses: the stored one while it exists, otherwise the active profile, whose id is
// then stored as the slot's. So a slot first read, or one whose profile was deleted, takes the profile active then.
class ChainProfileNotifier : public platform::AsyncNotifier<std::optional<ProfileEntity>> {
public:
    explicit ChainProfileNotifier(ChainType type)
        : type_(type) {}

    // Needs the profile repository ready; a failed look-up is the value's error.
    QCoro::Task<std::optional<ProfileEntity>> build(platform::Ref ref) override;

    ChainType type() const { return type_; }

private:
    ChainType type_;
};

// One member a slot, each for the whole run.
extern const platform::Family<platform::AsyncNotifierProvider<ChainProfileNotifier>, ChainType>
    chainProfileNotifierProvider;
