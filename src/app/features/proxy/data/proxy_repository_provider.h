#pragma once

#include "core/http_client/http_client_provider.h"
#include "features/proxy/data/proxy_repository.h"
#include "korvanecore/korvane_core_service_provider.h"
#include "state/providers.h"

// Built anew when the core service or the HTTP client is.
inline const platform::Provider<std::shared_ptr<ProxyRepository>> proxyRepositoryProvider{
    "proxyRepositoryProvider", platform::Lifetime::keepAlive(), [](platform::Ref& ref) -> std::shared_ptr<ProxyRepository> {
        auto core = ref.watch(korvaneCoreServiceProvider);
        ref.watch(httpClientProvider);
        return std::make_shared<ProxyRepositoryImpl>(std::move(core));
    }};
