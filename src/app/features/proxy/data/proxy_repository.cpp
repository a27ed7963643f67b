/*
 * Wraps the core service so that its streams and calls report trouble as ProxyFailure values. The
 * watch methods pass their stream through failuresAsEvents(), which logs each error and emits it
 * as a failed result. The other methods build a core operation and hand it to guarded(), which
 * tells a refusal by the core from an exception. The shared core pointer is the only state besides
 * the logger.
 */
#include "features/proxy/data/proxy_repository.h"

#include "async/exception_handler.h"
#include "korvanecore/korvane_core_service.h"
#include "korvanecore/korvane_core_service_provider.h"

namespace {

// The handler owns its logger and text, so it doesn't depend on the repository that made the
// stream.
template <typename T>
ProxyRepository::Events<T> failuresAsEvents(platform::Stream<T> source, Logger logger, QString what) {
    return platform::StreamExceptionHandler::handleExceptions(
        std::move(source), [logger = std::move(logger), what = std::move(what)](const platform::Error& error) {
            logger.error(what, error);
            return ProxyFailure(ProxyUnexpectedFailure(error));
        });
}

} // namespace

// A run without a core service (tests that mount the shell alone) watches nothing; its calls fail as
// CoreServiceMissing instead of calling through a null pointer.
ProxyRepositoryImpl::ProxyRepositoryImpl(std::shared_ptr<KorvaneCoreService> core)
    : InfraLogger(QStringLiteral("ProxyRepositoryImpl"))
    , core_(std::move(core)) {}

// Two ways to fail meet here: a refusal comes back as a result with a text and becomes refused(),
// while an exception reaches the second lambda as an Error. The call is made inside the first
// lambda so that what it throws gets there too.
ProxyRepository::Task<platform::Unit> ProxyRepositoryImpl::guarded(platform::LazyTask<Unit, QString> call) {
    return platform::ExceptionHandler::exceptionHandler(
        [call = std::move(call)]() -> QCoro::Task<platform::Result<Unit, ProxyFailure>> {
            auto result = co_await call();
            if (!result)
                co_return std::unexpected(ProxyFailure(ProxyUnexpectedFailure::refused(result.error())));
            co_return platform::unit;
        },
        [](const platform::Error& error) { return ProxyFailure(ProxyUnexpectedFailure(error)); });
}

ProxyRepository::Events<OutboundGroupHandle> ProxyRepositoryImpl::watchProxies() {
    // Without a core a default-constructed stream takes the place of the core's, and the wrapping
    // below stays the same.
    auto groups = core_ ? core_->watchGroup() : platform::Stream<OutboundGroupHandle>();
    return failuresAsEvents(std::move(groups), loggy(), QStringLiteral("error watching proxies"));
}

ProxyRepository::Events<kcore::OutboundGroupList> ProxyRepositoryImpl::watchActiveProxies() {
    auto groups = core_ ? core_->watchActiveGroups() : platform::Stream<kcore::OutboundGroupList>();
    return failuresAsEvents(std::move(groups), loggy(), QStringLiteral("error watching active proxies"));
}

ProxyRepository::Task<platform::Unit> ProxyRepositoryImpl::selectProxy(QString groupTag, QString outboundTag) {
    return guarded(requireCoreService(core_)->selectOutbound(std::move(groupTag), std::move(outboundTag)));
}

ProxyRepository::Task<platform::Unit> ProxyRepositoryImpl::urlTest(QString tag) {
    return guarded(requireCoreService(core_)->urlTest(std::move(tag)));
}

ProxyRepository::Task<platform::Unit> ProxyRepositoryImpl::urlTestProxies(QStringList tags) {
    // Shares the core's urlTest with the single test: the tag stays empty and the list names the
    // outbounds.
    return guarded(requireCoreService(core_)->urlTest(QString(), std::move(tags)));
}

ProxyRepository::Task<platform::Unit> ProxyRepositoryImpl::uploadTest(QString tag, qint64 bytes) {
    // Upload and download use the same core call; the last argument is false for upload and true
    // for download.
    return guarded(requireCoreService(core_)->speedTest(std::move(tag), bytes, false));
}

ProxyRepository::Task<platform::Unit> ProxyRepositoryImpl::downloadTest(QString tag, qint64 bytes) {
    return guarded(requireCoreService(core_)->speedTest(std::move(tag), bytes, true));
}

ProxyRepository::Task<platform::Unit> ProxyRepositoryImpl::clearSpeedTests() {
    return guarded(requireCoreService(core_)->clearSpeedTests());
}

ProxyRepository::Task<platform::Unit> ProxyRepositoryImpl::startDeepSearch(QString tag) {
    return guarded(requireCoreService(core_)->startDeepSearch(std::move(tag)));
}
