#pragma once

#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "state/providers.h"

#include <memory>

namespace preftest {

// A memory store that can be told to refuse changes, as a full disk would.
class FlakyStore : public MemoryKeyValueStore {
public:
    using MemoryKeyValueStore::MemoryKeyValueStore;
    bool refuse = false;

protected:
    bool persist() override { return !refuse; }
};

// A container whose preferences live in the given store.
inline std::unique_ptr<platform::ProviderContainer> containerWith(std::shared_ptr<KeyValueStore> store) {
    return std::make_unique<platform::ProviderContainer>(std::vector{platform::overrideWithValue(
        sharedPreferencesProvider, platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(std::move(store)))});
}

} // namespace preftest
