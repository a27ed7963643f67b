#pragma once

#include "core/preferences/key_value_store.h"
#include "state/providers.h"

#include <memory>

// The preferences file: preferences.json in the application's XDG config folder.
QString defaultPreferencesFile();

inline const platform::Provider<QString> preferencesFileProvider{
    "preferencesFileProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> QString { return defaultPreferencesFile(); }};

// The one store of the run. Tests override it with a MemoryKeyValueStore.
QCoro::Task<std::shared_ptr<KeyValueStore>> openSharedPreferences(platform::Ref ref);

inline const platform::FutureProvider<std::shared_ptr<KeyValueStore>> sharedPreferencesProvider{
    "sharedPreferencesProvider", platform::Lifetime::keepAlive(), openSharedPreferences};

// The loaded store; throws when it is read before it has loaded.
std::shared_ptr<KeyValueStore> loadedPreferences(platform::Ref& ref);
