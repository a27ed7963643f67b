/*
 * Lets the profile parser download through the core service. One provider builds a fetch function
 * that holds the service weakly, and the other hands it to the parser with the HTTP client and the
 * clock.
 */
#include "features/profile/data/profile_parser_provider.h"

#include "korvanecore/korvane_core_service_provider.h"

#include <stdexcept>

namespace {

QCoro::Task<kcore::FetchUrlResponse> fetchThroughCore(std::weak_ptr<KorvaneCoreService> weak, QString url,
                                                      QString userAgent, HttpCancelToken cancel) {
    // Locked on each call, not when the function is built, so a stored function does not keep the
    // service alive.
    const auto service = weak.lock();
    if (!service)
        throw std::runtime_error("the core service is gone");
    const PendingFetchUrl pending = service->fetchUrl(std::move(url), std::move(userAgent));
    // A local, so that it stays in place while the reply is awaited; the lambda has its own copy
    // of the pending call.
    const platform::Subscription onCancel = cancel.onCancel([pending] { pending.cancel(); });
    auto reply = pending.reply();
    co_return co_await reply;
}

} // namespace

CoreFetchFunction coreServiceFetch(std::weak_ptr<KorvaneCoreService> service) {
    return [service](QString url, QString userAgent, HttpCancelToken cancel) {
        return fetchThroughCore(service, std::move(url), std::move(userAgent), std::move(cancel));
    };
}

CoreFetchFunction buildCoreFetchFunction(platform::Ref& ref) {
    return coreServiceFetch(ref.watch(korvaneCoreServiceProvider));
}

const platform::Provider<CoreFetchFunction> coreFetchFunctionProvider{
    "coreFetchFunctionProvider", platform::Lifetime::keepAlive(), buildCoreFetchFunction};

const platform::Provider<std::shared_ptr<ProfileParser>> profileParserProvider{
    "profileParserProvider", platform::Lifetime::keepAlive(), [](platform::Ref& ref) {
        return std::make_shared<ProfileParser>(ref.watch(httpClientProvider), ref.watch(coreFetchFunctionProvider),
                                               *ref.watch(clockProvider));
    }};
