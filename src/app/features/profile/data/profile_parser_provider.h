#pragma once

#include "core/http_client/http_client_provider.h"
#include "core/utils/clock_provider.h"
#include "features/profile/data/profile_parser.h"
#include "state/providers.h"

#include <memory>

class KorvaneCoreService;

// The core service's FetchUrl as the parser calls it: the pending call is cancelled when the signal fires.
CoreFetchFunction coreServiceFetch(std::weak_ptr<KorvaneCoreService> service);
CoreFetchFunction buildCoreFetchFunction(platform::Ref& ref);

extern const platform::Provider<CoreFetchFunction> coreFetchFunctionProvider;

extern const platform::Provider<std::shared_ptr<ProfileParser>> profileParserProvider;
