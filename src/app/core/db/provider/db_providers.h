#pragma once

#include "core/db/db.h"
#include "core/directories/app_directories.h"
#include "state/providers.h"

#include <memory>

// The one database of the run. It is never closed by the provider: only the start-up's recovery closes it and
// drops this provider's instance.
extern const platform::Provider<std::shared_ptr<Db>> dbProvider;
