/*
 * Gathers the user's preferences and routing rules into the one options record handed to the core,
 * and applies a profile's own override on top. The record is built by watching the preferences it
 * uses, so a change to one of them makes the provider build it anew. The repository fetches that
 * record through its callback, turns it into JSON, merges the override and parses the result back.
 * Some fields are deliberately fixed here instead of being read from a preference.
 */
#include "features/settings/data/config_option_repository.h"

#include "features/log/data/trace_session_notifier.h"
#include "features/profile/data/profile_override.h"
#include "features/route_rules/rules_notifier.h"
#include "korvanecore/route_rule_factory.h"
#include "korvanecore/route_rule_json.h"

namespace {

// The proto3 JSON of the rules, rebuilt only when the rules change rather than with every option.
const platform::Provider<std::shared_ptr<const OrderedJson>> routeRuleJsonProvider{
    "routeRuleJsonProvider", platform::Lifetime::autoDispose(), [](platform::Ref& ref) {
        const auto& rules = ref.watch(rulesNotifierProvider).rules;
        // Handed out as a shared pointer to const, so options records can refer to the same JSON
        // without copying it.
        return std::make_shared<const OrderedJson>(toProto3Json(makeRouteRule(rules)));
    }};

// A WARP hop names its tunnel, any other hop its mode.
QString hopMode(ChainMode mode, WarpTunnel tunnel) {
    // With mode warp the result is the key of the tunnel; with another mode the tunnel argument is
    // ignored.
    return mode == ChainMode::warp ? enumKey(tunnel) : enumKey(mode);
}

} // namespace

const platform::Provider<SingboxConfigOption> ConfigOptions::singboxConfigOptions{
    "singboxConfigOptions", platform::Lifetime::autoDispose(), buildSingboxConfigOption};

// Runs as the body of singboxConfigOptions. Use watch for anything that should cause a rebuild: a
// value obtained in another way, such as levelBefore() below, does not trigger one by itself.
SingboxConfigOption buildSingboxConfigOption(platform::Ref& ref) {
    using C = ConfigOptions;
    SingboxConfigOption o;
    o.region = enumName(ref.watch(C::region));
    o.balancerStrategy = ref.watch(C::balancerStrategy);
    o.defaultProxy = ref.watch(C::defaultProxy);
    o.useSystemTlsEngine = ref.watch(C::useSystemTlsEngine);
    o.executeConfigAsIs = false;
    o.logLevel = ref.watch(C::logLevel);
    if (o.logLevel == LogLevel::trace) {
        // The session's end matters only while the core logs at trace.
        if (const auto end = ref.watch(traceSessionProvider)) {
            const auto before = ref.notifier(traceSessionProvider).levelBefore();
            // The end time is passed on only if there is a different level to return to. With info
            // before the session, logLevelUntil becomes its end in UTC and logLevelAfter becomes
            // info; if trace was already the level before, both stay unset.
            if (before && *before != LogLevel::trace) {
                o.logLevelUntil = end->toUTC();
                o.logLevelAfter = before;
            }
        }
    }
    o.resolveDestination = ref.watch(C::resolveDestination);
    o.ipv6Mode = ref.watch(C::ipv6Mode);
    o.remoteDnsAddress = ref.watch(C::remoteDnsAddress);
    o.remoteDnsDomainStrategy = ref.watch(C::remoteDnsDomainStrategy);
    o.directDnsAddress = ref.watch(C::directDnsAddress);
    o.directDnsDomainStrategy = ref.watch(C::directDnsDomainStrategy);
    o.mixedPort = ref.watch(C::mixedPort);
    o.tproxyPort = ref.watch(C::tproxyPort);
    o.directPort = ref.watch(C::directPort);
    o.redirectPort = ref.watch(C::redirectPort);
    o.enableMixedPort = ref.watch(C::enableMixedPort);
    o.enableTproxyPort = ref.watch(C::enableTproxyPort);
    o.enableDirectPort = ref.watch(C::enableDirectPort);
    o.enableRedirectPort = ref.watch(C::enableRedirectPort);
    o.tunImplementation = ref.watch(C::tunImplementation);
    o.mtu = ref.watch(C::mtu);
    o.strictRoute = ref.watch(C::strictRoute);
    o.connectionTestUrl = ref.watch(C::connectionTestUrl);
    // This and keepTopQuick are constants, not preferences.
    o.keepTop = -1;
    o.keepTopQuick = false;
    o.urlTestInterval = ref.watch(C::urlTestInterval);
    o.enableClashApi = ref.watch(C::enableClashApi);
    o.clashApiPort = ref.watch(C::clashApiPort);
    const ServiceMode mode = ref.watch(C::serviceMode);
    // One mode sets three flags: tun gives only enableTun, router gives enableTun and routerMode,
    // systemProxy gives only setSystemProxy, and another mode leaves all three false.
    o.enableTun = mode == ServiceMode::tun || mode == ServiceMode::router;
    o.routerMode = mode == ServiceMode::router;
    o.setSystemProxy = mode == ServiceMode::systemProxy;
    o.allowConnectionFromLan = ref.watch(C::allowConnectionFromLan);
    o.lanSharingPassword = ref.watch(C::lanSharingPassword);
    o.lanSharingPort = ref.watch(C::lanSharingPort);
    o.localProxyAuth = ref.watch(C::localProxyAuth);
    o.localProxyInVpn = ref.watch(C::localProxyInVpn);
    o.enableFakeDns = ref.watch(C::enableFakeDns);
    o.independentDnsCache = ref.watch(C::independentDnsCache);
    o.routeRule = ref.watch(routeRuleJsonProvider);
    // Designated initializers must follow the order in which the struct declares its fields, so a
    // new field has to be placed accordingly.
    o.tlsTricks = {
        .enableFragment = ref.watch(C::enableTlsFragment),
        .fragmentSize = ref.watch(C::tlsFragmentSize),
        .fragmentSleep = ref.watch(C::tlsFragmentSleep),
        .mixedSniCase = ref.watch(C::enableTlsMixedSniCase),
        .enablePadding = ref.watch(C::enableTlsPadding),
        .paddingSize = ref.watch(C::tlsPaddingSize),
    };
    // The chain the user picked is stored and shown, but the core is always told "off".
    o.chainStatus = ChainStatus::off;

    o.extraSecurity.mode = hopMode(ref.watch(C::extraSecurityMode), ref.watch(C::extraSecurityWarpTunnel));
    // The WARP, Psiphon and profile parts are filled whatever the mode is; the mode string names
    // the chosen one. For this hop the endpoint source, address and port are fixed, and fields not
    // listed, such as the scanner and the noise, keep their defaults.
    o.extraSecurity.warp = {
        .licenseKey = ref.watch(C::extraSecurityWarpLicenseKey),
        .endpoint = WarpEndpointSource::profile,
        .cleanIp = QString(),
        .cleanPort = 0,
        .mtu = ref.watch(C::extraSecurityWarpMtu),
        .masque = std::nullopt,
        .awg = std::nullopt,
    };
    o.extraSecurity.psiphon = {ref.watch(C::extraSecurityPsiphonRegion),
                               ref.watch(C::extraSecurityPsiphonConduitPairingId)};
    o.extraSecurity.profile = {ref.watch(C::extraSecurityProfileId)};

    o.unblocker.mode = hopMode(ref.watch(C::unblockerMode), ref.watch(C::unblockerWarpTunnel));
    // Unlike the hop above, this one takes its endpoint, clean address, scanner and noise from
    // preferences.
    o.unblocker.warp = {
        .licenseKey = ref.watch(C::unblockerWarpLicenseKey),
        .endpoint = ref.watch(C::unblockerWarpEndpoint),
        .cleanIp = ref.watch(C::unblockerWarpCleanIp),
        .cleanPort = ref.watch(C::unblockerWarpPort),
        .mtu = ref.watch(C::unblockerWarpMtu),
        .scanner = ref.watch(C::unblockerWarpScanner).orNull(),
        .masque = ref.watch(C::unblockerWarpMasque).orNull(),
        .awg = ref.watch(C::unblockerWarpAwg).orNull(),
        .noise = ref.watch(C::unblockerWarpNoise),
        .noiseSize = ref.watch(C::unblockerWarpNoiseSize),
        .noiseDelay = ref.watch(C::unblockerWarpNoiseDelay),
        .noiseMode = ref.watch(C::unblockerWarpNoiseMode),
    };
    o.unblocker.psiphon = {ref.watch(C::unblockerPsiphonRegion), ref.watch(C::unblockerPsiphonConduitPairingId)};
    o.unblocker.profile = {ref.watch(C::unblockerProfileId)};
    return o;
}

// Fetches the options afresh on each call and changes only a JSON copy, so the override does not
// reach the stored preferences. An exception from any step, including reading the options or
// parsing the merged JSON, comes back as an unexpected failure instead of leaving the method.
platform::Result<SingboxConfigOption, ConfigOptionFailure>
ConfigOptionRepository::fullOptionsOverrided(const QString& profileOverride) const {
    try {
        const SingboxConfigOption options = getConfigOptions_();
        OrderedJson json = options.toJson();
        ProfileParser::applyProfileOverride(json, profileOverride);
        // Must come after the override, which could otherwise bring in a chain status of its own.
        json["chain-status"] = std::string(coreWord(ChainStatus::off));
        return SingboxConfigOption::fromJson(std::move(json));
    } catch (...) {
        return std::unexpected(ConfigOptionFailure::unexpected(platform::Error::current()));
    }
}
