/*
 * Converts the full set of core options between its JSON record and the typed struct, and compares
 * two sets. Both fromJson overloads share one reader for everything but the route rules, then
 * attach the rule tree by copy or by move. toJson writes the same keys back, and toString builds
 * on it. The rules stay as raw JSON behind a shared pointer to const, so copies of the options can
 * share one tree. A new option has to be added to the reader, to toJson and to operator==.
 */
#include "singbox/model/singbox_config_option.h"

#include "core/utils/json_converters.h"

using namespace optionjson;

namespace {

// Reads straight into the result and stops at the first key that fails, so the caller gets a
// complete record or an exception. It takes the JSON by const reference and leaves it whole, which
// the moving overload relies on.
SingboxConfigOption readAllButRouteRule(const OrderedJson& json) {
    SingboxConfigOption o;
    o.region = requireText(json, "region");
    // The enum type is spelled out because a required reader has no fallback argument to deduce it
    // from.
    o.balancerStrategy = requireEnum<BalancerStrategy>(json, "balancer-strategy");
    // The enum type is deduced from the fallback. A record without this key reads as balance, but
    // an unknown word still fails.
    o.defaultProxy = optionalEnum(json, "default-proxy", DefaultProxy::balance);
    o.useSystemTlsEngine = optionalBool(json, "use-system-tls-engine", true);
    o.executeConfigAsIs = requireBool(json, "execute-config-as-is");
    o.logLevel = requireEnum<LogLevel>(json, "log-level");
    // Read independently of the level that follows: either may be null without the other, and no
    // check ties them together.
    o.logLevelUntil = nullableInstant(json, "log-level-until");
    o.logLevelAfter = nullableEnum<LogLevel>(json, "log-level-after");
    o.resolveDestination = requireBool(json, "resolve-destination");
    o.ipv6Mode = requireEnum<IPv6Mode>(json, "ipv6-mode");
    o.remoteDnsAddress = requireText(json, "remote-dns-address");
    o.remoteDnsDomainStrategy = requireEnum<DomainStrategy>(json, "remote-dns-domain-strategy");
    o.directDnsAddress = requireText(json, "direct-dns-address");
    o.directDnsDomainStrategy = requireEnum<DomainStrategy>(json, "direct-dns-domain-strategy");
    o.mixedPort = requireInt(json, "mixed-port");
    o.tproxyPort = requireInt(json, "tproxy-port");
    o.directPort = requireInt(json, "direct-port");
    o.redirectPort = requireInt(json, "redirect-port");
    o.enableMixedPort = requireBool(json, "enable-mixed-port");
    o.enableTproxyPort = requireBool(json, "enable-tproxy-port");
    o.enableDirectPort = requireBool(json, "enable-direct-port");
    o.enableRedirectPort = requireBool(json, "enable-redirect-port");
    o.tunImplementation = requireEnum<TunImplementation>(json, "tun-implementation");
    o.mtu = requireInt(json, "mtu");
    o.strictRoute = requireBool(json, "strict-route");
    o.connectionTestUrl = requireText(json, "connection-test-url");
    o.ipinfoUrl = nullableText(json, "ipinfo-url");
    // Absent and null both give -1, and so does an explicit -1, so the three cannot be told apart
    // afterwards.
    o.keepTop = optionalInt(json, "keep-top", -1);
    o.keepTopQuick = optionalBool(json, "keep-top-quick", false);
    // The three lists come out empty when their keys are absent, and toJson then writes them as
    // empty arrays.
    o.keepTopCountries = optionalTextList(json, "keep-top-countries");
    o.keepTopPinned = optionalTextList(json, "keep-top-pinned");
    o.keepTags = optionalTextList(json, "keep-tags");
    // The JSON holds a whole number, and requireInt cuts a fraction before the converter sees it:
    // 600.9 is passed on as 600.
    o.urlTestInterval = IntervalInSecondsConverter::fromJson(requireInt(json, "url-test-interval"));
    o.enableClashApi = requireBool(json, "enable-clash-api");
    o.clashApiPort = requireInt(json, "clash-api-port");
    o.enableTun = requireBool(json, "enable-tun");
    o.routerMode = optionalBool(json, "router-mode", false);
    o.setSystemProxy = requireBool(json, "set-system-proxy");
    o.allowConnectionFromLan = requireBool(json, "allow-connection-from-lan");
    o.lanSharingPassword = requireText(json, "lan-sharing-password");
    o.lanSharingPort = requireInt(json, "lan-sharing-port");
    o.localProxyAuth = requireBool(json, "local-proxy-auth");
    o.localProxyInVpn = requireBool(json, "local-proxy-in-vpn");
    o.enableFakeDns = requireBool(json, "enable-fake-dns");
    o.independentDnsCache = requireBool(json, "independent-dns-cache");
    // The result is dropped on purpose: the call only proves that the key exists and holds an
    // object. After it, json.at("route-rule") in both fromJson overloads finds its member. The
    // tree is not copied here, which leaves the choice of copy or move to them.
    requireObject(json, "route-rule");
    // requireObject rejects a missing or wrong kind with this key in the message before the nested
    // type starts reading its own members.
    o.tlsTricks = SingboxTlsTricks::fromJson(requireObject(json, "tls-tricks"));
    o.chainStatus = requireEnum<ChainStatus>(json, "chain-status");
    o.extraSecurity = SingboxExtraSecurityOption::fromJson(requireObject(json, "extra-security"));
    o.unblocker = SingboxUnblockerOption::fromJson(requireObject(json, "unblocker"));
    return o;
}

} // namespace

// Leaves the caller's JSON untouched, at the cost of a deep copy of the rules.
SingboxConfigOption SingboxConfigOption::fromJson(const OrderedJson& json) {
    auto o = readAllButRouteRule(json);
    o.routeRule = std::make_shared<const OrderedJson>(json.at("route-rule"));
    return o;
}

// Chosen for temporaries and moved arguments, and spares copying a possibly large rule tree.
SingboxConfigOption SingboxConfigOption::fromJson(OrderedJson&& json) {
    // Inside the function json is a named variable and binds as a const reference, so nothing is
    // moved yet. This must stay before the move, since the reader checks that the rules are still
    // an object.
    auto o = readAllButRouteRule(json);
    // Only this member is moved from. It is null in the caller's JSON afterwards, while the other
    // keys keep their values.
    o.routeRule = std::make_shared<const OrderedJson>(std::move(json.at("route-rule")));
    return o;
}

// The JSON type keeps insertion order, so these statements set the order of keys in the output.
// They follow the order in which the reader takes them.
OrderedJson SingboxConfigOption::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["region"] = text(region);
    json["balancer-strategy"] = word(balancerStrategy);
    // Keys that are optional when reading are written all the same, so a record that relied on a
    // fallback comes out with the value filled in.
    json["default-proxy"] = word(defaultProxy);
    json["use-system-tls-engine"] = useSystemTlsEngine;
    json["execute-config-as-is"] = executeConfigAsIs;
    json["log-level"] = word(logLevel);
    // An unset time is written as null, not left out, and nullableInstant reads that back as
    // unset. A set time is written in UTC, so its original offset is not kept.
    json["log-level-until"] = logLevelUntil ? text(instantText(*logLevelUntil)) : OrderedJson(nullptr);
    json["log-level-after"] = logLevelAfter ? word(*logLevelAfter) : OrderedJson(nullptr);
    json["resolve-destination"] = resolveDestination;
    // Writes the core word, not the name: preferIPv4 becomes "prefer_ipv4".
    json["ipv6-mode"] = word(ipv6Mode);
    json["remote-dns-address"] = text(remoteDnsAddress);
    json["remote-dns-domain-strategy"] = word(remoteDnsDomainStrategy);
    json["direct-dns-address"] = text(directDnsAddress);
    json["direct-dns-domain-strategy"] = word(directDnsDomainStrategy);
    json["mixed-port"] = mixedPort;
    json["tproxy-port"] = tproxyPort;
    json["direct-port"] = directPort;
    json["redirect-port"] = redirectPort;
    json["enable-mixed-port"] = enableMixedPort;
    json["enable-tproxy-port"] = enableTproxyPort;
    json["enable-direct-port"] = enableDirectPort;
    json["enable-redirect-port"] = enableRedirectPort;
    json["tun-implementation"] = word(tunImplementation);
    json["mtu"] = mtu;
    json["strict-route"] = strictRoute;
    json["connection-test-url"] = text(connectionTestUrl);
    json["ipinfo-url"] = textOrNull(ipinfoUrl);
    json["keep-top"] = keepTop;
    json["keep-top-quick"] = keepTopQuick;
    json["keep-top-countries"] = textList(keepTopCountries);
    json["keep-top-pinned"] = textList(keepTopPinned);
    json["keep-tags"] = textList(keepTags);
    // The counterpart of the converter call in the reader, so both must use the same unit.
    json["url-test-interval"] = IntervalInSecondsConverter::toJson(urlTestInterval);
    json["enable-clash-api"] = enableClashApi;
    json["clash-api-port"] = clashApiPort;
    json["enable-tun"] = enableTun;
    json["router-mode"] = routerMode;
    json["set-system-proxy"] = setSystemProxy;
    json["allow-connection-from-lan"] = allowConnectionFromLan;
    json["lan-sharing-password"] = text(lanSharingPassword);
    json["lan-sharing-port"] = lanSharingPort;
    json["local-proxy-auth"] = localProxyAuth;
    json["local-proxy-in-vpn"] = localProxyInVpn;
    json["enable-fake-dns"] = enableFakeDns;
    json["independent-dns-cache"] = independentDnsCache;
    // Copies the whole tree into the output, so later edits of the result do not reach the shared
    // rules. routeRule must point to a tree; both fromJson overloads set it.
    json["route-rule"] = *routeRule;
    json["tls-tricks"] = tlsTricks.toJson();
    json["chain-status"] = word(chainStatus);
    json["extra-security"] = extraSecurity.toJson();
    json["unblocker"] = unblocker.toJson();
    return json;
}

// Built from the JSON form, so an option added to toJson is passed on to the text without a change
// here.
QString SingboxConfigOption::toString() const {
    return recordText("SingboxConfigOption", toJson());
}

// Rule objects may list their members in any order, but the order within the keep lists counts,
// since those compare as plain lists.
bool SingboxConfigOption::operator==(const SingboxConfigOption& o) const {
    // Options copied from one another share the pointer, and the first test then avoids walking
    // the tree. The deep comparison runs only for separate trees and needs both pointers set.
    const bool sameRules = routeRule == o.routeRule || deepEqualUnordered(*routeRule, *o.routeRule);
    // A field left out of this chain would let two different option sets pass as equal. The times
    // compare as instants, so the same moment in two time zones is equal.
    return sameRules && region == o.region && balancerStrategy == o.balancerStrategy &&
           defaultProxy == o.defaultProxy && useSystemTlsEngine == o.useSystemTlsEngine &&
           executeConfigAsIs == o.executeConfigAsIs && logLevel == o.logLevel && logLevelUntil == o.logLevelUntil &&
           logLevelAfter == o.logLevelAfter && resolveDestination == o.resolveDestination && ipv6Mode == o.ipv6Mode &&
           remoteDnsAddress == o.remoteDnsAddress && remoteDnsDomainStrategy == o.remoteDnsDomainStrategy &&
           directDnsAddress == o.directDnsAddress && directDnsDomainStrategy == o.directDnsDomainStrategy &&
           mixedPort == o.mixedPort && tproxyPort == o.tproxyPort && directPort == o.directPort &&
           redirectPort == o.redirectPort && enableMixedPort == o.enableMixedPort &&
           enableTproxyPort == o.enableTproxyPort && enableDirectPort == o.enableDirectPort &&
           enableRedirectPort == o.enableRedirectPort && tunImplementation == o.tunImplementation && mtu == o.mtu &&
           strictRoute == o.strictRoute && connectionTestUrl == o.connectionTestUrl && ipinfoUrl == o.ipinfoUrl &&
           keepTop == o.keepTop && keepTopQuick == o.keepTopQuick && keepTopCountries == o.keepTopCountries &&
           keepTopPinned == o.keepTopPinned && keepTags == o.keepTags && urlTestInterval == o.urlTestInterval &&
           enableClashApi == o.enableClashApi && clashApiPort == o.clashApiPort && enableTun == o.enableTun &&
           routerMode == o.routerMode && setSystemProxy == o.setSystemProxy &&
           allowConnectionFromLan == o.allowConnectionFromLan && lanSharingPassword == o.lanSharingPassword &&
           lanSharingPort == o.lanSharingPort && localProxyAuth == o.localProxyAuth &&
           localProxyInVpn == o.localProxyInVpn && enableFakeDns == o.enableFakeDns &&
           independentDnsCache == o.independentDnsCache && tlsTricks == o.tlsTricks && chainStatus == o.chainStatus &&
           extraSecurity == o.extraSecurity && unblocker == o.unblocker;
}
