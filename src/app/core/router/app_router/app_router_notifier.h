#pragma once

#include "core/logger/logger.h"
#include "core/router/app_router/routing_config_notifier.h"
#include "router/router.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <functional>

// The one router of the run. It starts on the loading table at "/" (which matches nothing, so the unknown-location
// view shows and then goes to "home"), follows every new table of routingConfigNotifierProvider, and runs its
// redirect again when a deep link arrives or the introduction is completed (the refresh signal).
class AppRouterNotifier : public platform::Notifier<platform::Router*>, private AppLogger {
public:
    AppRouterNotifier();

    platform::Router* build(platform::Ref& ref) override;

    // The refresh signal: the router runs its redirect again for its current location (a link arrived and waits
    // as the pending link, or the introduction was completed).
    void refresh();

    // Called after the frame in which a real table (not the loading one) came into force: the splash may go.
    std::function<void()> onRealTable;

private:
    void apply(const RoutingConfig& config);
    void onNavigated();
    QCoro::Task<void> goHome();

    platform::Router* router_ = nullptr;
    bool loading_ = true;
    bool homeFallback_ = false;
};

extern const platform::NotifierProvider<AppRouterNotifier> appRouterNotifierProvider;

// A page's back button: back to where the page was opened from (the page below on its stack, or the branch a control
// opened it from), else home. Nothing without a router.
void leavePage(platform::ProviderContainer& container);
