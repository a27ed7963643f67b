#pragma once

#include "core/http_client/http_client_provider.h"
#include "features/proxy/data/proxy_repository.h"
#include "korvanecore/korvane_core_service_provider.h"
#include "state/providers.h"

// Built anew when the core service or the HTTP client is.
extern const platform::Provider<std::shared_ptr<ProxyRepository>> proxyRepositoryProvider;
