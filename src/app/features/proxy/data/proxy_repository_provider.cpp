/*
 * Builds the proxy repository from the core service it is handed.
 */
#include "features/proxy/data/proxy_repository_provider.h"

const platform::Provider<std::shared_ptr<ProxyRepository>> proxyRepositoryProvider{
    "proxyRepositoryProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref& ref) -> std::shared_ptr<ProxyRepository> {
        auto core = ref.watch(korvaneCoreServiceProvider);
        // Watched only for the dependency; the value itself is not used.
        ref.watch(httpClientProvider);
        return std::make_shared<ProxyRepositoryImpl>(std::move(core));
    }};
