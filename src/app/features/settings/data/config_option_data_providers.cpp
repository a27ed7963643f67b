/*
 * Creates the config option repository with a callback that reads the current options on request,
 * so none are stored in it.
 */
#include "features/settings/data/config_option_data_providers.h"

const platform::Provider<std::shared_ptr<ConfigOptionRepository>> configOptionRepositoryProvider{
    "configOptionRepositoryProvider", platform::Lifetime::keepAlive(), [](platform::Ref& ref) {
        loadedPreferences(ref);
        platform::Ref handle = ref;
        return std::make_shared<ConfigOptionRepository>(
            [handle] { return handle.read(ConfigOptions::singboxConfigOptions); });
    }};
