/*
 * Turns two flags, mobile width and the presence of profiles, into the router's table, and
 * supplies the two hooks that table calls back. build watches the flags, so a change in them
 * yields a new table, and the hooks reach the notifier only through a guarded pointer. During
 * navigation the redirect reads preferences, profile state and the pending link afresh and passes
 * an import link on to onImportLink. The exit hook saves an edited rule and lets the page go
 * whether or not the save worked. The branch list and the table builder must keep the same order,
 * since an index from one is a position in the other.
 */
#include "core/router/app_router/routing_config_notifier.h"

#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/preferences.h"
#include "core/router/app_router/app_redirect.h"
#include "core/router/app_router/helper/active_breakpoint_notifier.h"
#include "core/router/app_router/helper/custom_transition.h"
#include "core/router/deep_linking/my_app_links.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "gen/translations.h"

#include <QPointer>

using platform::PageTransition;
using platform::Route;

namespace {

const auto fade = customTransition(TransitionType::fade);
const auto slide = customTransition(TransitionType::slide);

// The path is relative, so the same route can hang under home on mobile widths or under the
// profiles branch on wider ones. A single table holds it at most once, which keeps its name unique
// there.
Route profileDetails() {
    return Route{QStringLiteral("profile-details/:id"), QStringLiteral("profileDetails"), fade};
}

// The tree is built from the leaves up because each parent takes its children by value. The
// deepest pages sit four levels down: settings, routing-options, rule, package-names. ruleExit is
// attached to the rule route alone, so the other settings pages close without a hook.
Route settingsBranch(bool isMobile, platform::ExitHook ruleExit) {
    std::vector<Route> rule{
        Route{QStringLiteral("generic-list/:ruleEnum"), QStringLiteral("genericList"), slide},
        Route{QStringLiteral("package-names"), QStringLiteral("packageNames"), slide},
    };
    std::vector<Route> routing{
        Route{QStringLiteral("rule/:orderId"), QStringLiteral("rule"), slide, std::move(rule), std::move(ruleExit)},
        Route{QStringLiteral("app-list"), QStringLiteral("appList"), slide},
    };
    std::vector<Route> settings{
        Route{QStringLiteral("general"), QStringLiteral("general"), slide},
        Route{QStringLiteral("routing-options"), QStringLiteral("routingOptions"), slide, std::move(routing)},
        Route{QStringLiteral("dns-options"), QStringLiteral("dnsOptions"), slide},
        Route{QStringLiteral("inbound-options"), QStringLiteral("inboundOptions"), slide},
        Route{QStringLiteral("tls-tricks"), QStringLiteral("tlsTricks"), slide},
        Route{QStringLiteral("chain-options"), QStringLiteral("chainOptions"), slide},
    };
    // Narrow tables have no logs or about branch, so the two pages hang under settings instead.
    // Their names match those of the wide table's branches.
    if (isMobile) {
        settings.push_back(Route{QStringLiteral("logs"), QStringLiteral("logs"), slide});
        settings.push_back(Route{QStringLiteral("about"), QStringLiteral("about"), slide});
    }
    return Route{QStringLiteral("/settings"), QStringLiteral("settings"), PageTransition::standard, std::move(settings)};
}

} // namespace

const std::shared_ptr<const platform::RouteConfig>& loadingConfig() {
    // As a function-local static the table is built on the first call, so it does not depend on
    // the initialisation order of globals, and the returned reference stays valid afterwards.
    static const auto config = [] {
        platform::RouteConfig table;
        table.routes = {Route{QStringLiteral("/home"), QStringLiteral("home")}};
        return std::make_shared<const platform::RouteConfig>(std::move(table));
    }();
    return config;
}

// Must mirror the order in which buildRouteConfig pushes its branches. showProfiles has no effect
// on mobile widths, just as it has none there.
QStringList branchNames(bool isMobile, bool showProfiles) {
    if (isMobile)
        return {QStringLiteral("home"), QStringLiteral("settings")};
    QStringList names{QStringLiteral("home")};
    if (showProfiles)
        names << QStringLiteral("profiles");
    names << QStringLiteral("settings") << QStringLiteral("logs") << QStringLiteral("about");
    return names;
}

// With profiles on a wide window "settings" is 2; without them, or on mobile, it is 1. Asking for
// "logs" on mobile gives -1. An index is therefore meaningful only together with the flags it was
// computed for.
int getIndexOfBranch(bool isMobile, bool showProfiles, const QString& branch) {
    return int(branchNames(isMobile, showProfiles).indexOf(branch));
}

std::optional<int> ruleOrderId(const platform::RouteState& state) {
    const auto text = state.pathParameter(QStringLiteral("orderId"));
    if (!text)
        return std::nullopt;
    // toInt returns 0 on failure, which would look like a real order id, so ok decides. "12" gives
    // 12, while "new" or a number too large for int gives none.
    bool ok = false;
    const int id = text->toInt(&ok);
    return ok ? std::optional<int>(id) : std::nullopt;
}

platform::RouteConfig buildRouteConfig(bool isMobile, bool showProfiles, platform::Redirect redirect,
                                       platform::ExitHook ruleExit) {
    std::vector<Route> home{Route{QStringLiteral("proxies"), QStringLiteral("proxies"), fade}};
    if (isMobile) {
        home.push_back(profileDetails());
        // Narrow windows have no profiles branch: the list opens over home, so the home menu reaches it too.
        home.push_back(Route{QStringLiteral("profiles"), QStringLiteral("profiles"), fade});
    }

    // The push order below fixes the branch indexes: a wide table with profiles has home 0,
    // profiles 1, settings 2, logs 3, about 4.
    platform::RouteConfig config;
    config.branches.push_back(
        Route{QStringLiteral("/home"), QStringLiteral("home"), PageTransition::standard, std::move(home)});
    // The mobile check matters even when showProfiles is true: there "profiles" is already a child
    // of home, and a branch would register the name a second time.
    if (showProfiles && !isMobile)
        config.branches.push_back(
            Route{QStringLiteral("/profiles"), QStringLiteral("profiles"), PageTransition::standard, {profileDetails()}});
    config.branches.push_back(settingsBranch(isMobile, std::move(ruleExit)));
    if (!isMobile) {
        config.branches.push_back(Route{QStringLiteral("/logs"), QStringLiteral("logs")});
        config.branches.push_back(Route{QStringLiteral("/about"), QStringLiteral("about")});
    }
    config.routes = {Route{QStringLiteral("/intro"), QStringLiteral("intro")}};
    config.redirect = std::move(redirect);
    config.redirectLimit = 5;
    return config;
}

RoutingConfigNotifier::RoutingConfigNotifier()
    : AppLogger(QStringLiteral("RoutingConfigNotifier")) {}

// Until a width class is reported the result is the loading table with showProfiles false, so
// repeated builds in that state compare equal.
RoutingConfig RoutingConfigNotifier::build(platform::Ref& ref) {
    const auto isMobile = ref.watch(isMobileBreakpointProvider);
    if (!isMobile)
        return {std::nullopt, false, loadingConfig()};
    bool showProfiles = false;
    // Profiles are watched only on wide windows, so on mobile a change in them does not rebuild
    // the table. A provider without a value yet counts as no profiles; the watch runs build again
    // once it delivers.
    if (!*isMobile) {
        const auto& any = ref.watch(hasAnyProfileProvider);
        showProfiles = any.hasValue() && any.value();
    }
    // The table is shared and may outlive this notifier, so both hooks test the guarded pointer
    // before calling into it.
    QPointer self(this);
    auto redirect = [self](const platform::RouteState& state) -> std::optional<QString> {
        return self ? self->redirect(state) : std::nullopt;
    };
    auto ruleExit = [self](platform::RouteState state) -> QCoro::Task<bool> {
        // The inner lambda captures nothing on purpose: its closure is gone once the statement
        // ends, and a coroutine that used captures would then refer to a dead object.
        if (!self)
            return []() -> QCoro::Task<bool> { co_return true; }();
        return self->leaveRule(std::move(state));
    };
    return {isMobile, showProfiles,
            std::make_shared<const platform::RouteConfig>(
                buildRouteConfig(*isMobile, showProfiles, std::move(redirect), std::move(ruleExit)))};
}

// Uses read rather than watch because it runs during navigation, not in build: these values should
// be current but must not trigger a rebuild.
std::optional<QString> RoutingConfigNotifier::redirect(const platform::RouteState& state) {
    const auto& ref = this->ref();
    const bool introCompleted = ref.read(Preferences::introCompleted);
    const auto any = ref.read(hasAnyProfileProvider);
    // Keeps "not known yet" apart from "no profiles", so appRedirect can treat the two
    // differently.
    const std::optional<bool> hasAnyProfile = any.hasValue() ? std::optional<bool>(any.value()) : std::nullopt;
    auto decision = appRedirect(state, introCompleted, hasAnyProfile, ref.read(pendingLinkProvider)->slot());
    if (decision.importLink) {
        if (onImportLink)
            onImportLink(*decision.importLink);
        else
            loggy().warning(QStringLiteral("an import link arrived before its hand-off was installed"));
    }
    return decision.location;
}

QCoro::Task<bool> RoutingConfigNotifier::leaveRule(platform::RouteState state) {
    const auto orderId = ruleOrderId(state);
    if (!orderId)
        co_return true;
    // The local shared pointer keeps the session alive while the save below is awaited.
    const auto session = ref().read(ruleEditSessionProvider);
    if (!session || !session->isEdited(*orderId))
        co_return true;
    // The notifier may be gone after any suspension, so from here on its members are reached
    // through self, which is tested again after each await.
    QPointer self(this);
    try {
        // Named before they are awaited: g++ 12 may destroy the temporaries of a co_await expression twice.
        auto saving = session->save(*orderId);
        // A failed save ends without a toast, as the session has already told the user.
        if (!co_await saving || !self)
            co_return true;
        auto loading = self->ref().readFuture(translationsProvider);
        const auto texts = co_await loading;
        if (self)
            self->ref().read(inAppNotificationControllerProvider)->showSuccessToast(
                texts->common().msg().autoSave().success());
    } catch (...) {
        // Leaving stays allowed; unsaved edits remain in the editor's state.
        if (self)
            self->loggy().error(QStringLiteral("auto-saving rule failed"), platform::Error::current());
    }
    co_return true;
}

const platform::Provider<std::shared_ptr<RuleEditSession>> ruleEditSessionProvider{
    "ruleEditSessionProvider", platform::Lifetime::keepAlive(), makeRuleEditSession};

// onImportLink is set from outside on the instance; a notifier disposed and made again would come
// back without it, hence the kept-alive lifetime.
const platform::NotifierProvider<RoutingConfigNotifier> routingConfigNotifierProvider{"routingConfigNotifierProvider",
                                                                                      platform::Lifetime::keepAlive()};
