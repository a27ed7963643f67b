/*
 * Passes keep top's test requests and its target question on to the proxies overview notifier and
 * the dialog notifier, and exposes the current proxy group to the rest of keep top.
 */
#include "features/proxy/keep_top/keep_top_proxies.h"

#include "core/router/dialog/dialog_notifier.h"
#include "features/proxy/notifier/proxies_overview_notifier.h"

KeepTopProxyActions::KeepTopProxyActions() : AppLogger(QStringLiteral("KeepTopProxyActions")) {}

QCoro::Task<bool> KeepTopProxyActions::urlTestProxies(QStringList tags) {
    auto testing = ref().notifier(proxiesOverviewNotifierProvider).urlTestProxies(std::move(tags));
    co_return co_await testing;
}

QCoro::Task<void> KeepTopProxyActions::speedTest(QString tag) {
    auto testing = ref().notifier(proxiesOverviewNotifierProvider).speedTest(std::move(tag));
    co_await testing;
}

QCoro::Task<std::optional<SpeedTestTarget>> KeepTopProxyActions::pickSpeedTestTarget(int chosen, int shown) {
    // The dialog takes shown before chosen, the reverse of this method; both are int, so a swap
    // would compile unnoticed.
    auto asking = ref().notifier(dialogNotifierProvider).showPickerSpeedTest(shown, chosen);
    co_return co_await asking;
}

KeepTopGroup keepTopGroupOf(platform::Ref& ref) {
    // Watching instead of reading makes the provider recompute when the overview changes.
    const auto& state = ref.watch(proxiesOverviewNotifierProvider);
    const auto* group = state.valueOrNull();
    // Null both while the overview has no value and when its value holds no group.
    return group && *group ? (*group)->message() : nullptr;
}

const platform::NotifierProvider<KeepTopProxyActions> keepTopProxyActionsProvider{"keepTopProxyActionsProvider",
                                                                                  platform::Lifetime::keepAlive()};

const platform::Provider<KeepTopGroup> keepTopGroupProvider{"keepTopGroupProvider", platform::Lifetime::autoDispose(),
                                                            keepTopGroupOf};
