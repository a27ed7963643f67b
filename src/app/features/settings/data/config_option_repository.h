#pragma once

#include "async/result.h"
#include "features/settings/data/config_options.h"
#include "features/settings/model/config_option_failure.h"

#include <functional>

// The option set with a profile's own override applied, for the connection and for validating profiles.
class ConfigOptionRepository {
public:
    explicit ConfigOptionRepository(std::function<SingboxConfigOption()> getConfigOptions)
        : getConfigOptions_(std::move(getConfigOptions)) {}

    // The current set, the override merged in (a text without "{" is no override), the chain status "off".
    // Synchronous; every error comes back as ConfigOptionFailure::unexpected.
    platform::Result<SingboxConfigOption, ConfigOptionFailure> fullOptionsOverrided(const QString& profileOverride) const;

private:
    std::function<SingboxConfigOption()> getConfigOptions_;
};

// The option set assembled from the stored options, the trace session and the route rules.
SingboxConfigOption buildSingboxConfigOption(platform::Ref& ref);
