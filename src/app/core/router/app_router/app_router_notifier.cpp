/*
 * Owns the application's router and keeps it in step with the routing table, the introduction flag
 * and failed locations. build creates the router on the loading table and then listens: new
 * configs go to apply, a change of the introduction flag to refresh. Each navigation reaches
 * onNavigated, which sends an error location to goHome. Navigations are started detached, so none
 * of these callers waits for the outcome.
 */
#include "core/router/app_router/app_router_notifier.h"

#include "async/detached.h"
#include "core/preferences/preferences.h"
#include "core/router/app_router/routing_config_notifier.h"

#include <QPointer>
#include <QTimer>

AppRouterNotifier::AppRouterNotifier()
    : AppLogger(QStringLiteral("AppRouterNotifier")) {}

platform::Router* AppRouterNotifier::build(platform::Ref& ref) {
    // A repeated build keeps the router, so pointers already handed out stay good and navigated is
    // not connected twice.
    if (!router_) {
        router_ = new platform::Router(*loadingConfig(), this);
        connect(router_, &platform::Router::navigated, this, [this] { onNavigated(); });
        // No initial location: the platform's default route.
        platform::startDetached(router_->go(QStringLiteral("/")));
    }
    // fireImmediately also delivers the config that is current now, so router_ must be set before
    // this call.
    ref.listen(routingConfigNotifierProvider, [this](const RoutingConfig& config) { apply(config); },
               {.fireImmediately = true});
    ref.listen(Preferences::introCompleted, [this](bool) { refresh(); });
    return router_;
}

void AppRouterNotifier::apply(const RoutingConfig& config) {
    // The router was constructed on the loading table and loading_ starts true, so another loading
    // config would bring nothing new.
    if (config.isLoading() && loading_)
        return;
    loading_ = config.isLoading();
    router_->setConfig(*config.config);
    if (!loading_) {
        // Runs once control is back in the event loop. onRealTable is tested only then, and it is
        // called for every real table, not just the first.
        QTimer::singleShot(0, this, [this] {
            if (onRealTable)
                onRealTable();
        });
    }
}

void AppRouterNotifier::refresh() {
    platform::startDetached(router_->refresh());
}

void AppRouterNotifier::onNavigated() {
    // The unknown-location view goes to "home" after the frame it was shown in; when going home fails as well, it
    // stays (a redirect loop must not become an endless one).
    if (!router_->error() || homeFallback_)
        return;
    QTimer::singleShot(0, this, [this] {
        // Checked again because another navigation may have cleared the error, or a fallback may
        // have begun, since the timer was set.
        if (router_->error() && !homeFallback_)
            platform::startDetached(goHome());
    });
}

QCoro::Task<void> AppRouterNotifier::goHome() {
    QPointer self(this);
    // Set for the whole wait, so an error reported while going home does not schedule another
    // attempt.
    homeFallback_ = true;
    co_await router_->goNamed(QStringLiteral("home"));
    // The notifier may be destroyed during the wait, so the member is touched only through the
    // guarded pointer.
    if (self)
        self->homeFallback_ = false;
}

const platform::NotifierProvider<AppRouterNotifier> appRouterNotifierProvider{"appRouterNotifierProvider",
                                                                              platform::Lifetime::keepAlive()};

void leavePage(platform::ProviderContainer& container) {
    platform::Router* router = container.read(appRouterNotifierProvider);
    if (!router)
        return;
    platform::startDetached(router->canGoBack() ? router->back() : router->goNamed(QStringLiteral("home")));
}
