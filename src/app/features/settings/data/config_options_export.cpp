// The export map of the options: which options an options file holds, under which keys, in which stored form.
#include "features/settings/data/config_options.h"

#include "core/utils/json_converters.h"
#include "features/settings/data/exported_preference.h"

namespace {

using ExportEntry = std::pair<QString, std::shared_ptr<const ExportedOption>>;

// T is the type the program works with and P the type that is stored. Both must be spelled out at
// the call, because Provider is a nested type from which neither can be deduced. Leave toStored
// empty only where T converts to P by itself, as with bool to bool. Where it does not, an entry
// without toStored still compiles, and ExportedPreference::rawValue throws std::logic_error when
// that option is read: microseconds to qint64 would be such a case.
template <typename T, typename P>
ExportEntry exported(const char* exportKey, const typename PreferencesNotifier<T, P>::Provider& provider,
                     std::function<P(const T&)> toStored = {}) {
    // The base class pointer lets options of different T and P share one list. ExportedPreference
    // keeps a reference to the provider, not a copy, so the argument must be an object that lives
    // as long as the map; a temporary would dangle once the entry is built. Keys must stay within
    // Latin-1.
    return {QString::fromLatin1(exportKey), std::make_shared<const ExportedPreference<T, P>>(provider, toStored)};
}

// Gives the same text as mapTo of namedOrConverters. An import hands the text from the file to the
// option's notifier as its stored form, so an entry must use the form that option is stored in.
// With the wrong one of nameOf and keyOf, a reader like namedOrConverters would quietly take its
// fallback wherever name and key differ.
template <typename E> std::function<QString(const E&)> nameOf() {
    return [](const E& value) { return enumName(value); };
}

// The counterpart for enums stored by key, matching mapTo of keyConverters. The reader there
// throws UnknownStoredName for a text that is no key, so a name written in place of a differing
// key would not read back.
template <typename E> std::function<QString(const E&)> keyOf() {
    return [](const E& value) { return enumKey(value); };
}

// Borrows only the writing half of the record's converters, so file and preferences store hold the
// same compact text. The result is a string that contains JSON, not a nested object: a record
// {"a":1} is exported as one text value with those characters in it.
template <typename R> std::function<QString(const R&)> jsonTextOf() {
    return jsonRecordConverters<R>(QString()).mapTo;
}

std::function<QString(const OptionalRange&)> rangeText() {
    // The flag matters only to mapFrom, which is dropped here; mapTo formats an empty range the
    // same way whichever value is passed.
    return rangeConverters(true).mapTo;
}

} // namespace

// Building the list reads no preference: each entry only remembers its provider and conversion,
// and values are fetched later through the Ref given to rawValue, updateRaw or reset. One list
// therefore serves every Ref.
const QList<std::pair<QString, std::shared_ptr<const ExportedOption>>>& ConfigOptions::preferences() {
    using C = ConfigOptions;
    using std::chrono::microseconds;
    // To add an option, pick its key, T, P and conversion. P has to be QString, bool, qint64 or
    // std::optional<QString>, since ExportedPreference reads any other P as nullable text. Keys
    // are plain strings, dots included, and nothing here detects a duplicate, so keep them unique;
    // renaming one cuts the link to files already written with it. The interval is the one number
    // that changes unit: ten minutes are 600000000 microseconds in memory and 600 in the file.
    static const QList<ExportEntry> map{
        exported<Region, QString>("region", C::region, nameOf<Region>()),
        exported<BalancerStrategy, QString>("balancer-strategy", C::balancerStrategy, keyOf<BalancerStrategy>()),
        exported<DefaultProxy, QString>("default-proxy", C::defaultProxy, keyOf<DefaultProxy>()),
        exported<bool, bool>("use-system-tls-engine", C::useSystemTlsEngine),
        exported<ServiceMode, QString>("service-mode", C::serviceMode, keyOf<ServiceMode>()),
        exported<LogLevel, QString>("log-level", C::logLevel, nameOf<LogLevel>()),
        exported<bool, bool>("resolve-destination", C::resolveDestination),
        exported<IPv6Mode, QString>("ipv6-mode", C::ipv6Mode, keyOf<IPv6Mode>()),
        exported<QString, QString>("remote-dns-address", C::remoteDnsAddress),
        exported<DomainStrategy, QString>("remote-dns-domain-strategy", C::remoteDnsDomainStrategy,
                                          keyOf<DomainStrategy>()),
        exported<QString, QString>("direct-dns-address", C::directDnsAddress),
        exported<DomainStrategy, QString>("direct-dns-domain-strategy", C::directDnsDomainStrategy,
                                          keyOf<DomainStrategy>()),
        exported<qint64, qint64>("mixed-port", C::mixedPort),
        exported<qint64, qint64>("tproxy-port", C::tproxyPort),
        exported<qint64, qint64>("direct-port", C::directPort),
        exported<qint64, qint64>("redirect-port", C::redirectPort),
        exported<bool, bool>("enable-mixed-port", C::enableMixedPort),
        exported<bool, bool>("enable-tproxy-port", C::enableTproxyPort),
        exported<bool, bool>("enable-direct-port", C::enableDirectPort),
        exported<bool, bool>("enable-redirect-port", C::enableRedirectPort),
        exported<TunImplementation, QString>("tun-implementation", C::tunImplementation,
                                             nameOf<TunImplementation>()),
        exported<qint64, qint64>("mtu", C::mtu),
        exported<bool, bool>("strict-route", C::strictRoute),
        exported<QString, QString>("connection-test-url", C::connectionTestUrl),
        exported<microseconds, qint64>("url-test-interval", C::urlTestInterval,
                                       [](const microseconds& d) { return IntervalInSecondsConverter::toJson(d); }),
        exported<qint64, qint64>("upload-test-size", C::uploadTestSize),
        exported<qint64, qint64>("upload-test-limit", C::uploadTestLimit),
        exported<SpeedTestDirection, QString>("speed-test-direction", C::speedTestDirection,
                                              nameOf<SpeedTestDirection>()),
        exported<qint64, qint64>("clash-api-port", C::clashApiPort),
        exported<bool, bool>("allow-connection-from-lan", C::allowConnectionFromLan),
        exported<QString, QString>("lan-sharing-password", C::lanSharingPassword),
        exported<qint64, qint64>("lan-sharing-port", C::lanSharingPort),
        exported<bool, bool>("local-proxy-auth", C::localProxyAuth),
        exported<bool, bool>("local-proxy-in-vpn", C::localProxyInVpn),
        exported<bool, bool>("tls-tricks.enable-fragment", C::enableTlsFragment),
        exported<QString, QString>("tls-tricks.fragment-packets", C::fragmentPackets),
        exported<OptionalRange, QString>("tls-tricks.fragment-size", C::tlsFragmentSize, rangeText()),
        exported<OptionalRange, QString>("tls-tricks.fragment-sleep", C::tlsFragmentSleep, rangeText()),
        exported<bool, bool>("tls-tricks.mixed-sni-case", C::enableTlsMixedSniCase),
        exported<bool, bool>("tls-tricks.enable-padding", C::enableTlsPadding),
        exported<OptionalRange, QString>("tls-tricks.padding-size", C::tlsPaddingSize, rangeText()),
        exported<QString, QString>("extra-security.warp.license-key", C::extraSecurityWarpLicenseKey),
        exported<WarpTunnel, QString>("extra-security.warp.tunnel", C::extraSecurityWarpTunnel, nameOf<WarpTunnel>()),
        exported<qint64, qint64>("extra-security.warp.mtu", C::extraSecurityWarpMtu),
        exported<PsiphonRegion, QString>("extra-security.psiphon.region", C::extraSecurityPsiphonRegion,
                                         nameOf<PsiphonRegion>()),
        exported<QString, QString>("extra-security.psiphon.conduit-pairing-id",
                                   C::extraSecurityPsiphonConduitPairingId),
        exported<std::optional<QString>, std::optional<QString>>("extra-security.profile.id",
                                                                 C::extraSecurityProfileId),
        exported<QString, QString>("unblocker.warp.license-key", C::unblockerWarpLicenseKey),
        exported<WarpTunnel, QString>("unblocker.warp.tunnel", C::unblockerWarpTunnel, nameOf<WarpTunnel>()),
        exported<WarpEndpointSource, QString>("unblocker.warp.endpoint", C::unblockerWarpEndpoint,
                                              nameOf<WarpEndpointSource>()),
        exported<QString, QString>("unblocker.warp.clean-ip", C::unblockerWarpCleanIp),
        exported<qint64, qint64>("unblocker.warp.clean-port", C::unblockerWarpPort),
        exported<OptionalRange, QString>("unblocker.warp.noise", C::unblockerWarpNoise, rangeText()),
        exported<OptionalRange, QString>("unblocker.warp.noise-size", C::unblockerWarpNoiseSize, rangeText()),
        exported<QString, QString>("unblocker.warp.noise-mode", C::unblockerWarpNoiseMode),
        exported<OptionalRange, QString>("unblocker.warp.noise-delay", C::unblockerWarpNoiseDelay, rangeText()),
        exported<qint64, qint64>("unblocker.warp.mtu", C::unblockerWarpMtu),
        exported<SingboxWarpScannerOption, QString>("unblocker.warp.scanner", C::unblockerWarpScanner,
                                                    jsonTextOf<SingboxWarpScannerOption>()),
        exported<SingboxWarpMasqueOption, QString>("unblocker.warp.masque", C::unblockerWarpMasque,
                                                   jsonTextOf<SingboxWarpMasqueOption>()),
        exported<SingboxWarpAwgOption, QString>("unblocker.warp.awg", C::unblockerWarpAwg,
                                                jsonTextOf<SingboxWarpAwgOption>()),
        exported<PsiphonRegion, QString>("unblocker.psiphon.region", C::unblockerPsiphonRegion,
                                         nameOf<PsiphonRegion>()),
        exported<QString, QString>("unblocker.psiphon.conduit-pairing-id", C::unblockerPsiphonConduitPairingId),
        exported<std::optional<QString>, std::optional<QString>>("unblocker.profile.id", C::unblockerProfileId),
    };
    // The static is filled once, on the first call, and that initialization is thread-safe. The
    // reference stays valid until the program's static objects are destroyed, and a copy of the
    // list shares the same option objects.
    return map;
}
