#pragma once

#include "features/settings/data/config_option_repository.h"

// Needs the opened preferences store; fails while it is not yet open.
inline const platform::Provider<std::shared_ptr<ConfigOptionRepository>> configOptionRepositoryProvider{
    "configOptionRepositoryProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref& ref) {
        loadedPreferences(ref);
        platform::Ref handle = ref;
        return std::make_shared<ConfigOptionRepository>(
            [handle] { return handle.read(ConfigOptions::singboxConfigOptions); });
    }};
