/*
 * Hands on the core's statistics stream with its errors turned into StatsFailure values, so a
 * listener handles one kind of event.
 */
#include "features/stats/data/stats_repository.h"

#include "async/exception_handler.h"
#include "korvanecore/korvane_core_service.h"

platform::Stream<platform::Result<kcore::SystemInfo, StatsFailure>> StatsRepositoryImpl::watchStats() {
    return platform::StreamExceptionHandler::handleExceptions(
        core_->watchStats(), [](const platform::Error& error) { return StatsFailure(StatsUnexpectedFailure(error)); });
}

const platform::Provider<std::shared_ptr<StatsRepository>> statsRepositoryProvider{
    "statsRepositoryProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref& ref) -> std::shared_ptr<StatsRepository> {
        // Watched, not just read: a replaced core service yields a new repository instead of one
        // holding the old service.
        return std::make_shared<StatsRepositoryImpl>(ref.watch(korvaneCoreServiceProvider));
    }};
