#pragma once

#include "core/http_client/http_client_provider.h"
#include "core/utils/clock_provider.h"
#include "features/profile/data/profile_parser.h"
#include "state/providers.h"

#include <memory>

// The core's URL fetch the parser uses. Until it is bound to the core service, every core fetch fails as
// "core: unavailable" and downloads go through the client's own HTTP client.
CoreFetchFunction unboundCoreFetch();

inline const platform::Provider<CoreFetchFunction> coreFetchFunctionProvider{
    "coreFetchFunctionProvider", platform::Lifetime::keepAlive(), [](platform::Ref&) { return unboundCoreFetch(); }};

inline const platform::Provider<std::shared_ptr<ProfileParser>> profileParserProvider{
    "profileParserProvider", platform::Lifetime::keepAlive(), [](platform::Ref& ref) {
        return std::make_shared<ProfileParser>(ref.watch(httpClientProvider), ref.watch(coreFetchFunctionProvider),
                                               *ref.watch(clockProvider));
    }};
