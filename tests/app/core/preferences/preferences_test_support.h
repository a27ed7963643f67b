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

// A memory store that refuses changes of the named keys only, as a write cut short between two changes would.
class RefusingStore : public MemoryKeyValueStore {
public:
    using MemoryKeyValueStore::MemoryKeyValueStore;
    QStringList refusedSets;
    QStringList refusedRemovals;

    QCoro::Task<bool> set(QString key, StoredValue value) override {
        if (refusedSets.contains(key))
            co_return false;
        co_return co_await MemoryKeyValueStore::set(std::move(key), std::move(value));
    }
    QCoro::Task<bool> remove(QString key) override {
        if (refusedRemovals.contains(key))
            co_return false;
        co_return co_await MemoryKeyValueStore::remove(std::move(key));
    }
};

// A container whose preferences live in the given store.
inline std::unique_ptr<platform::ProviderContainer> containerWith(std::shared_ptr<KeyValueStore> store) {
    return std::make_unique<platform::ProviderContainer>(std::vector{platform::overrideWithValue(
        sharedPreferencesProvider, platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(std::move(store)))});
}

} // namespace preftest
