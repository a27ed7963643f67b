#pragma once

#include "core/preferences/key_value_store.h"
#include "state/providers.h"

#include <memory>

// The preferences file: preferences.json in the application's XDG config folder.
QString defaultPreferencesFile();

extern const platform::Provider<QString> preferencesFileProvider;

// The one store of the run. Tests override it with a MemoryKeyValueStore.
QCoro::Task<std::shared_ptr<KeyValueStore>> openSharedPreferences(platform::Ref ref);

extern const platform::FutureProvider<std::shared_ptr<KeyValueStore>> sharedPreferencesProvider;

// The loaded store; throws when it is read before it has loaded.
std::shared_ptr<KeyValueStore> loadedPreferences(platform::Ref& ref);
