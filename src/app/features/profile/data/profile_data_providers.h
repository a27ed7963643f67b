#pragma once

#include "core/db/provider/db_providers.h"
#include "features/profile/data/profile_data_source.h"
#include "state/providers.h"

#include <memory>

// The access object over the one database of the run.
extern const platform::Provider<std::shared_ptr<ProfileDataSource>> profileDataSourceProvider;
