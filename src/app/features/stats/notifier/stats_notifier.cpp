/*
 * Publishes the core's statistics and remembers the last state shown. A change of the running flag
 * or of the restart signal runs build again, which gives zeros for a stopped service and otherwise
 * subscribes through followWithBackoff. Later values arrive in the callback, which updates shown_
 * together with the published state.
 */
#include "features/stats/notifier/stats_notifier.h"

#include "core/utils/clock_provider.h"
#include "core/utils/followed_stream.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/stats/data/stats_repository.h"
#include "korvanecore/core_restart_signal.h"

StatsNotifier::StatsNotifier()
    : AppLogger(QStringLiteral("StatsNotifier")) {}

StatsNotifier::State StatsNotifier::build(platform::Ref& ref) {
    const bool running = ref.watch(serviceRunningProvider);
    // The value is ignored; watching it makes a core restart subscribe afresh.
    ref.watch(coreRestartSignalProvider);
    if (!running) {
        retry_.reset();
        return shown_ = State::data(kcore::SystemInfo());
    }
    auto first = followWithBackoff<kcore::SystemInfo, StatsFailure>(
        ref, ref.read(statsRepositoryProvider)->watchStats(), retry_, *ref.read(clockProvider), loggy(),
        QStringLiteral("stats stream ended, resubscribing in "), [this](const kcore::SystemInfo& info) {
            shown_ = State::data(info);
            setState(shown_);
        });
    // No first value yet: the last shown state is passed on as reloading, not dropped.
    if (!first)
        return shown_ = State::reloading(shown_);
    return shown_ = State::data(std::move(*first));
}

const platform::NotifierProvider<StatsNotifier> statsNotifierProvider{
    "statsNotifierProvider", platform::Lifetime::autoDispose(std::chrono::seconds(10))};
