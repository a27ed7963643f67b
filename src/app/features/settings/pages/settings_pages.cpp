/*
 * Maps a route's name to a newly created settings page, handing over query parameters where a page
 * takes them, and returns nullptr for names it does not know.
 */
#include "features/settings/pages/settings_pages.h"

#include "features/app_based_routing/widget/app_list_page.h"
#include "features/settings/pages/chain_options_page.h"
#include "features/settings/pages/dns_options_page.h"
#include "features/settings/pages/general_page.h"
#include "features/settings/pages/inbound_options_page.h"
#include "features/settings/pages/settings_page.h"
#include "features/settings/pages/routing_options_page.h"
#include "features/settings/pages/tls_tricks_page.h"

using namespace Qt::StringLiterals;

// Each call constructs a new page without a parent, so the caller has to take ownership. Names are
// compared exactly, including case.
QWidget* settingsPage(platform::ProviderContainer& container, const platform::RouteState& state) {
    if (state.name == u"settings")
        return new SettingsPage(container);
    if (state.name == u"general")
        return new GeneralPage(container);
    if (state.name == u"dnsOptions")
        return new DnsOptionsPage(container);
    // The row parameter is read from the route at creation, so the page receives the value this
    // one navigation carried.
    if (state.name == u"inboundOptions")
        return new InboundOptionsPage(container, state.queryParameter(u"row"_s));
    if (state.name == u"tlsTricks")
        return new TlsTricksPage(container);
    if (state.name == u"routingOptions")
        return new RoutingOptionsPage(container, state.queryParameter(u"routeRule"_s));
    if (state.name == u"chainOptions")
        return new ChainOptionsPage(container);
    if (state.name == u"appList")
        return new AppListPage(container);
    // Reaching this point means no name matched; callers must test for null before using the
    // widget.
    return nullptr;
}
