#pragma once

#include "features/settings/data/config_option_repository.h"

// Needs the opened preferences store; fails while it is not yet open.
extern const platform::Provider<std::shared_ptr<ConfigOptionRepository>> configOptionRepositoryProvider;
