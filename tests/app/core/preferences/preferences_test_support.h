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

// A memory store that refuses every write holding a change of the named keys, as a write cut short between two
// changes would.
class RefusingStore : public MemoryKeyValueStore {
public:
    using MemoryKeyValueStore::MemoryKeyValueStore;
    QStringList refusedSets;
    QStringList refusedRemovals;

    QCoro::Task<bool> apply(QList<StoredChange> changes) override {
        for (const auto& change : changes) {
            if ((change.value ? refusedSets : refusedRemovals).contains(change.key))
                co_return false;
        }
        co_return co_await MemoryKeyValueStore::apply(std::move(changes));
    }
};

// A memory store that counts the writes it makes.
class CountingStore : public MemoryKeyValueStore {
public:
    using MemoryKeyValueStore::MemoryKeyValueStore;
    int writes = 0;

protected:
    bool persist() override {
        ++writes;
        return true;
    }
};

// A container whose preferences live in the given store.
inline std::unique_ptr<platform::ProviderContainer> containerWith(std::shared_ptr<KeyValueStore> store) {
    return std::make_unique<platform::ProviderContainer>(std::vector{platform::overrideWithValue(
        sharedPreferencesProvider, platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(std::move(store)))});
}

} // namespace preftest
