/*
 * Follows the core's active groups while the service runs and publishes each list as this
 * notifier's state. The first value may come straight from build(), later ones through the stream
 * callback; both also pass through onList(), which turns changes in the outbound's delay into
 * haptic feedback. shown_ mirrors the published state so that a rebuild can keep showing the last
 * list.
 */
#include "features/proxy/active/main_outbounds_notifier.h"

#include "async/detached.h"
#include "core/haptic/haptic_service.h"
#include "core/utils/clock_provider.h"
#include "core/utils/followed_stream.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/active/active_outbound.h"
#include "features/proxy/data/proxy_repository_provider.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/settings/data/config_options.h"
#include "korvanecore/core_restart_signal.h"

MainOutboundsNotifier::MainOutboundsNotifier()
    : AppLogger(QStringLiteral("MainOutboundsNotifier")) {}

MainOutboundsNotifier::State MainOutboundsNotifier::build(platform::Ref& ref) {
    const bool running = ref.watch(serviceRunningProvider);
    // The value isn't used: watching it makes a core restart rebuild this notifier and subscribe
    // anew.
    ref.watch(coreRestartSignalProvider);
    // Empty at first, so the first build resets too. A rebuild with the same running value keeps
    // the backoff and the delay flag, and so doesn't repeat the haptic for an outbound that still
    // answers.
    if (lastRunning_ != running) {
        lastRunning_ = running;
        lastDelayValid_ = false;
        retry_.reset();
    }
    if (!running) {
        shown_ = State::data(kcore::OutboundGroupList());
        return shown_;
    }

    // The callback runs after build() has returned, so it holds its own copy of the ref.
    const platform::Ref self = ref;
    auto first = followWithBackoff<kcore::OutboundGroupList, ProxyFailure>(
        ref, ref.read(proxyRepositoryProvider)->watchActiveProxies(), retry_, *ref.read(clockProvider), loggy(),
        QStringLiteral("active proxy stream ended, resubscribing in "),
        [this, self](const kcore::OutboundGroupList& list) {
            show(State::data(list));
            onList(self, list);
        });
    // A new subscription keeps the last list visible until its first value.
    if (!first)
        return shown_ = State::reloading(shown_);
    // Must come before the next line, which moves the list out of first.
    onList(ref, *first);
    return shown_ = State::data(std::move(*first));
}

void MainOutboundsNotifier::show(State state) {
    shown_ = state;
    setState(std::move(state));
}

void MainOutboundsNotifier::onList(const platform::Ref& ref, const kcore::OutboundGroupList& list) {
    if (!ref.isActive())
        return;
    const auto chainStatus = ref.read(ConfigOptions::chainStatus);
    handleConnectionHaptic(ref, activeOutboundOf(list, chainStatus).url_test_delay());
}

// Acts only on a change of validity: delays valid, valid, 0 give one heavy impact, nothing, then a
// medium one with a heavy one 150 ms later. An invalid first delay is silent.
void MainOutboundsNotifier::handleConnectionHaptic(const platform::Ref& ref, qint64 delay) {
    const bool valid = isValidDelay(delay);
    if (valid == lastDelayValid_)
        return;
    lastDelayValid_ = valid;
    auto& haptic = ref.notifier(hapticServiceProvider);
    if (valid) {
        platform::startDetached(haptic.heavyImpact());
        return;
    }
    platform::startDetached(haptic.mediumImpact());
    // The service may be gone when the timer fires; the QPointer is null then.
    QPointer<HapticService> later(&haptic);
    secondImpact_ = ref.read(clockProvider)->schedule(secondImpactAfter, [later] {
        if (later)
            platform::startDetached(later->heavyImpact());
    });
}

const platform::NotifierProvider<MainOutboundsNotifier> mainOutboundsNotifierProvider{"mainOutboundsNotifierProvider",
                                                                                      platform::Lifetime::keepAlive()};
