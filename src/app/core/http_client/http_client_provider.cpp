/*
 * Builds the HTTP client the application shares and keeps its proxy port and secret in step with
 * the options as they change.
 */
#include "core/http_client/http_client_provider.h"

#include "core/app_info/app_info_provider.h"
#include "core/http_client/http_proxy_options.h"

namespace {

// Empty while local proxy authentication is off, whatever password is stored.
QString secretOf(const platform::Ref& ref) {
    if (!ref.read(HttpProxyOptions::localProxyAuth))
        return {};
    return ref.read(HttpProxyOptions::lanSharingPassword);
}

} // namespace

std::shared_ptr<AppHttpClient> buildSharedHttpClient(platform::Ref& ref) {
    const QString userAgent = ref.watch(appInfoProvider).value().userAgent();
    auto client = std::make_shared<AppHttpClient>(std::chrono::seconds(15), userAgent);
    // The listeners capture this weak pointer, so they do not keep the client alive.
    const std::weak_ptr<AppHttpClient> weak = client;
    ref.listen(HttpProxyOptions::mixedPort,
               [weak](const qint64& port) {
                   if (const auto alive = weak.lock())
                       alive->setProxyPort(static_cast<int>(port));
               },
               {.fireImmediately = true});
    client->setSecret(secretOf(ref));
    // The secret depends on two options, so a change of either reads both again instead of using
    // the value handed to the listener.
    const auto updateSecret = [weak, ref] {
        if (const auto alive = weak.lock())
            alive->setSecret(secretOf(ref));
    };
    ref.listen(HttpProxyOptions::localProxyAuth, [updateSecret](const bool&) { updateSecret(); });
    ref.listen(HttpProxyOptions::lanSharingPassword, [updateSecret](const QString&) { updateSecret(); });
    return client;
}

const platform::Provider<std::shared_ptr<AppHttpClient>> httpClientProvider{
    "httpClientProvider", platform::Lifetime::keepAlive(), buildSharedHttpClient};
