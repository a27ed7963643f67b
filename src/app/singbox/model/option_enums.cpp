/*
 * Turns enum values of the core options into text for the settings screens, and holds the two
 * rules that pick modes: which service modes to offer, and which IPv6 mode a key stands for. The
 * text functions take the value and a Translations object, walk down to one settings node, and
 * return its string for that value. Nothing is cached here, so the language follows the
 * Translations passed on each call. Product and protocol names are fixed literals instead of
 * translated texts.
 */
#include "singbox/model/option_enums.h"

#include "gen/translations.h"

// The list order is fixed here and tun comes last in both lists. Leaving router out affects only
// this list: present() still has a label for it, so a router value set elsewhere can be shown.
QList<ServiceMode> serviceModeChoices(Release release) {
    if (release == Release::appStore)
        return {ServiceMode::proxy, ServiceMode::tun};
    return {ServiceMode::proxy, ServiceMode::systemProxy, ServiceMode::tun};
}

// Unlike enumByKey, this reader has no failure result, so a caller gets a usable mode for any
// text. The match is exact and case-sensitive: "prefer_ipv4" gives preferIPv4, but "PREFER_IPV4"
// falls through to ipv4Only.
IPv6Mode ipv6ModeFromKey(const QString& key) {
    if (key == QLatin1String("prefer_ipv4"))
        return IPv6Mode::preferIPv4;
    // "ipv6_only" is not in the key table of IPv6Mode, so enumByKey<IPv6Mode> would find nothing
    // for it. This extra comparison is what maps it to preferIPv6.
    if (key == QLatin1String("prefer_ipv6") || key == QLatin1String("ipv6_only"))
        return IPv6Mode::preferIPv6;
    // Also the result for "ipv4_only" itself, which needs no test of its own.
    return IPv6Mode::ipv4Only;
}

QString present(ServiceMode value, const Translations& t) {
    const auto& modes = t.pages().settings().inbound().serviceModes();
    switch (value) {
    case ServiceMode::proxy:
        return modes.proxy();
    case ServiceMode::systemProxy:
        return modes.systemProxy();
    // The label differs from the enum name, as does the key, which is "vpn".
    case ServiceMode::tun:
        return QStringLiteral("VPN");
    case ServiceMode::router:
        return modes.router();
    }
    // Reached only for a number cast to the enum that matches no enumerator. The switch has no
    // default, so a compiler that warns about unhandled enumerators can point here when one is
    // added.
    return {};
}

QString present(BalancerStrategy value, const Translations& t) {
    const auto& texts = t.pages().settings().routing().balancerStrategy();
    switch (value) {
    case BalancerStrategy::roundRobin:
        return texts.roundRobin();
    case BalancerStrategy::consistentHash:
        return texts.consistentHash();
    case BalancerStrategy::stickySession:
        return texts.stickySession();
    }
    return {};
}

// Reads the same text node as present() for this enum, but takes the longer text beside each
// label. A new strategy needs a case in both functions.
QString describe(BalancerStrategy value, const Translations& t) {
    const auto& texts = t.pages().settings().routing().balancerStrategy();
    switch (value) {
    case BalancerStrategy::roundRobin:
        return texts.roundRobinDescription();
    case BalancerStrategy::consistentHash:
        return texts.consistentHashDescription();
    case BalancerStrategy::stickySession:
        return texts.stickySessionDescription();
    }
    return {};
}

QString present(DefaultProxy value, const Translations& t) {
    const auto& texts = t.pages().settings().routing().defaultProxy();
    switch (value) {
    case DefaultProxy::lowest:
        return texts.lowest();
    case DefaultProxy::balance:
        return texts.balance();
    case DefaultProxy::first:
        return texts.first();
    }
    return {};
}

// Pairs with present(DefaultProxy): the same node, with the description in place of the label.
QString describe(DefaultProxy value, const Translations& t) {
    const auto& texts = t.pages().settings().routing().defaultProxy();
    switch (value) {
    case DefaultProxy::lowest:
        return texts.lowestDescription();
    case DefaultProxy::balance:
        return texts.balanceDescription();
    case DefaultProxy::first:
        return texts.firstDescription();
    }
    return {};
}

QString present(IPv6Mode value, const Translations& t) {
    const auto& texts = t.pages().settings().routing().ipv6Modes();
    switch (value) {
    case IPv6Mode::ipv4Only:
        return texts.ipv4Only();
    case IPv6Mode::preferIPv4:
        return texts.preferIpv4();
    case IPv6Mode::preferIPv6:
        return texts.preferIpv6();
    }
    return {};
}

// Pairs with present(IPv6Mode) in the same way, so both switches must cover the same modes.
QString describe(IPv6Mode value, const Translations& t) {
    const auto& texts = t.pages().settings().routing().ipv6Modes();
    switch (value) {
    case IPv6Mode::ipv4Only:
        return texts.ipv4OnlyDescription();
    case IPv6Mode::preferIPv4:
        return texts.preferIpv4Description();
    case IPv6Mode::preferIPv6:
        return texts.preferIpv6Description();
    }
    return {};
}

QString present(DomainStrategy value, const Translations& t) {
    const auto& texts = t.pages().settings().dns().domainStrategy();
    switch (value) {
    case DomainStrategy::auto_:
        return texts.auto_();
    case DomainStrategy::preferIpv6:
        return texts.preferIpv6();
    case DomainStrategy::preferIpv4:
        return texts.preferIpv4();
    case DomainStrategy::ipv4Only:
        return texts.ipv4Only();
    case DomainStrategy::ipv6Only:
        return texts.ipv6Only();
    }
    return {};
}

// The node is looked up inside the cases because only mixed and system have translated labels.
QString present(TunImplementation value, const Translations& t) {
    switch (value) {
    case TunImplementation::sing15:
        return QStringLiteral("Sing 15");
    case TunImplementation::mixed:
        return t.pages().settings().inbound().tunImplementations().mixed();
    case TunImplementation::system:
        return t.pages().settings().inbound().tunImplementations().system();
    case TunImplementation::gvisor:
        return QStringLiteral("gVisor");
    }
    return {};
}

QString present(WarpTunnel value, const Translations& t) {
    switch (value) {
    case WarpTunnel::auto_:
        // The automatic choice uses the shared common text, not one from the settings pages.
        return t.common().auto_();
    case WarpTunnel::wireguard:
        return QStringLiteral("WireGuard");
    case WarpTunnel::amneziaWg:
        return QStringLiteral("AmneziaWG");
    case WarpTunnel::masque:
        return QStringLiteral("MASQUE");
    }
    return {};
}

QString present(WarpEndpointSource value, const Translations& t) {
    const auto& texts = t.pages().settings().chain().warp().endpointSources();
    switch (value) {
    case WarpEndpointSource::profile:
        return texts.profile();
    case WarpEndpointSource::scan:
        return texts.scan();
    case WarpEndpointSource::custom:
        return texts.custom();
    }
    return {};
}

// Uses a table of member function pointers in place of a switch, with the enum value as index:
// switzerland is 6 and finds &Regions::ch, india is 18 and finds &Regions::kIn. The compiler does
// not compare the table with the enum, so a region added or moved there must be added or moved
// here at the same position.
QString present(PsiphonRegion value, const Translations& t) {
    const auto& regions = t.pages().settings().chain().psiphon().regions();
    using Regions = std::remove_cvref_t<decltype(regions)>;
    // In declaration order; the text nodes are named by the lower-case code (India's is kIn).
    static constexpr QString (Regions::*labels[])() const = {
        &Regions::auto_, &Regions::at, &Regions::au, &Regions::be, &Regions::bg, &Regions::ca, &Regions::ch,
        &Regions::cz,    &Regions::de, &Regions::dk, &Regions::ee, &Regions::es, &Regions::fi, &Regions::fr,
        &Regions::gb,    &Regions::hr, &Regions::hu, &Regions::ie, &Regions::kIn, &Regions::it, &Regions::jp,
        &Regions::lv,    &Regions::nl, &Regions::no, &Regions::pl, &Regions::pt, &Regions::ro, &Regions::rs,
        &Regions::se,    &Regions::sg, &Regions::sk, &Regions::us};
    // The index is not range-checked, so the value must be a declared region.
    return (regions.*labels[static_cast<std::size_t>(value)])();
}
