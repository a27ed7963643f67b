/*
 * Offers a resolver address and a domain strategy for remote and for direct DNS, with the fake DNS
 * switch between the two pairs. The rows are bound to their options in ConfigOptions, so the page
 * keeps no state of its own and only supplies titles, choices and the address check.
 */
#include "features/settings/pages/dns_options_page.h"

#include "features/settings/data/config_options.h"
#include "features/settings/model/settings_rows_logic.h"
#include "features/settings/widget/preference_rows.h"
#include "features/settings/widget/settings_glyphs.h"
#include "gen/translations.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using C = ConfigOptions;

DnsOptionsPage::DnsOptionsPage(platform::ProviderContainer& container, QWidget* parent)
    : OptionPage(container, u"dnsOptionsPage"_s, parent) {
    // Leads to build(), which needs this class to be under construction already, not just its
    // base.
    buildPage();
}

void DnsOptionsPage::build() {
    auto& container = container_;
    const auto t = texts();
    const auto& dns = t->pages().settings().dns();
    setTitle(dns.title());
    // The order here is the order in the chooser, and both strategy rows share the list.
    const QList<DomainStrategy> strategies{DomainStrategy::auto_, DomainStrategy::preferIpv6, DomainStrategy::preferIpv4,
                                           DomainStrategy::ipv4Only, DomainStrategy::ipv6Only};
    // Holds its own copy of the texts handle, because a row can ask for a label long after build()
    // has returned.
    auto presentStrategy = [t](const DomainStrategy& value) { return present(value, *t); };
    // Captures by reference, which is fine only because it is called inside build() and never
    // stored. Both address rows get the same validator from it and differ in title, glyph and
    // suggestions.
    auto resolver = [&](const QString& title, Glyph glyph, const QStringList& offered) {
        return ValueRowSpec<QString>{.title = title,
                                     .glyph = glyph,
                                     .validator = settings_rows::isResolverAddress,
                                     .suggestions = offered};
    };
    column()->addWidget(valuePreferenceRow<QString>(
        container, C::remoteDnsAddress, resolver(dns.remoteDns(), Glyph::vpnLock, C::remoteDnsAddressChoices()), content()));
    column()->addWidget(choicePreferenceRow<DomainStrategy, QString>(
        container, C::remoteDnsDomainStrategy,
        {.title = dns.remoteDnsDomainStrategy(), .glyph = settings_glyphs::swapHoriz, .choices = strategies,
         .presenter = presentStrategy},
        content()));
    column()->addWidget(switchPreferenceRow(container, C::enableFakeDns, settings_glyphs::networkCheck,
                                            dns.enableFakeDns(), content()));
    column()->addWidget(valuePreferenceRow<QString>(
        container, C::directDnsAddress, resolver(dns.directDns(), Glyph::publicGlobe, C::directDnsAddressChoices()), content()));
    column()->addWidget(choicePreferenceRow<DomainStrategy, QString>(
        container, C::directDnsDomainStrategy,
        {.title = dns.directDnsDomainStrategy(), .glyph = settings_glyphs::swapHoriz, .choices = strategies,
         .presenter = presentStrategy},
        content()));
}
