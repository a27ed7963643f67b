/*
 * Turns a route's name into a new page widget. The factory from appPages compares the name with
 * the pages it builds itself, then asks the settings pages and the route-rule pages, and ends with
 * nullptr. Separately, isRebuiltForNewTexts tells from a built page's routeName property whether a
 * language change has to replace it.
 */
#include "features/app/app_pages.h"

#include "features/about/widget/about_page.h"
#include "features/home/widget/home_page.h"
#include "features/profile/details/profile_details_page.h"
#include "features/profile/overview/profiles_page.h"
#include "features/proxy/overview/proxies_overview_page.h"
#include "features/intro/widget/intro_page.h"
#include "features/log/widget/logs_page.h"
#include "features/settings/pages/settings_pages.h"
#include "features/route_rules/widget/route_rule_pages.h"
#include "state/providers.h"

#include <QWidget>

#include <algorithm>
#include <array>

namespace {

// Pages built with the texts of the moment, which read no later texts.
constexpr std::array<QStringView, 7> rebuiltForNewTexts{u"about", u"logs",        u"profileDetails", u"appList",
                                                        u"rule",  u"genericList", u"packageNames"};

} // namespace

// A page without the routeName property yields an empty name, which matches no entry, so it counts
// as one that follows the texts itself. The comparison is case-sensitive.
bool isRebuiltForNewTexts(const QWidget& page) {
    const QString name = page.property("routeName").toString();
    return std::ranges::any_of(rebuiltForNewTexts, [&name](QStringView route) { return route == name; });
}

// The returned factory holds the container by reference, so the container must outlive it.
platform::PageFactory appPages(platform::ProviderContainer& container) {
    // Each screen adds its row here: if (state.name == u"home") return new HomePage(container);
    return [&container](const platform::RouteState& state) -> QWidget* {
        if (state.name == u"home")
            return new HomePage(container);
        if (state.name == u"proxies")
            return new ProxiesOverviewPage(container);
        if (state.name == u"profiles")
            return new ProfilesPage(container);
        // A route without an id parameter passes an empty string to the page.
        if (state.name == u"profileDetails")
            return new ProfileDetailsPage(container, state.pathParameters.value(QStringLiteral("id")));
        if (state.name == u"about")
            return new AboutPage(container);
        if (state.name == u"intro")
            return new IntroPage(container);
        if (state.name == u"logs")
            return new LogsPage(container);
        // A null result means the route is not a settings page and lets the next group try it.
        if (QWidget* page = settingsPage(container, state))
            return page;
        if (QWidget* page = routeRulePage(container, state))
            return page;
        return nullptr;
    };
}
