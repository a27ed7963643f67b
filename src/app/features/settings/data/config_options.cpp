/*
 * Defines the app's settings as static option objects, each binding a storage key to a default
 * and, where the in-memory type differs from the stored one, to converters for both directions.
 * The small helpers at the top build those converters, and the choice lists feed both callers and
 * some of the options. All of these objects are constructed during static initialization, in the
 * order they are written, so whatever an option's initializer uses must already be usable at that
 * point. The two bundles near the end gather pointers to existing options and hold no values. The
 * LAN sharing functions combine two options, storing a password before the flag that depends on
 * it.
 */
#include "features/settings/data/config_options.h"

#include "core/utils/json_converters.h"
#include "core/utils/proxy_secret.h"

namespace {

// T is the type the app works with and P the type that goes to storage. When P is left out both
// are the same, which is why the plain bool, number and text options can do without converters.
template <typename T, typename P = T> using Entry = PreferencesNotifier<T, P>;

// Latin-1 maps each byte to one character, so keys passed here should stay plain ASCII. The
// resulting text is what a saved value is found under, so changing a key makes the option start
// again from its default.
QString key(const char* text) {
    return QString::fromLatin1(text);
}

// The explicit template argument is needed because E appears only in the return type and cannot be
// deduced. The text names the type for the converters and has to be kept in step with E by hand.
template <typename E> PreferenceConverters<E, QString> byName(const char* typeName) {
    return enumConverters<E>(QString::fromLatin1(typeName));
}

// Same shape as byName but built on keyConverters. Which of the two an option uses is part of its
// stored format, so do not swap them for an option that already has saved values.
template <typename E> PreferenceConverters<E, QString> byKey(const char* typeName) {
    return keyConverters<E>(QString::fromLatin1(typeName));
}

// Here E is deduced from the fallback, so callers leave the template argument out. Each option
// using this passes the same value as fallback and as default; change both together, or unreadable
// text and a missing entry would give different results.
template <typename E> PreferenceConverters<E, QString> byNameOr(const char* typeName, E fallback) {
    return namedOrConverters<E>(QString::fromLatin1(typeName), fallback);
}

// The fallback is captured by value because the lambda is kept inside the option and runs long
// after this call has returned. It is a parameter because the two chain mode options differ: one
// falls back to warp, the other to psiphon.
PreferenceConverters<ChainMode, QString> chainModeConverters(ChainMode fallback) {
    return {
        .mapFrom = [fallback](const QString& name) { return chainModeFromStored(name, fallback); },
        .mapTo = [](const ChainMode& mode) { return enumName(mode); },
        .validator = {},
        .typeName = QStringLiteral("ChainMode"),
    };
}

// Shared by both DNS choice lists so the text cannot drift between them. It must stay above the
// option definitions: those call the list functions while this file's statics are being
// constructed, and a later definition would put a not yet constructed string into the lists.
const QString kNamedDoh = QStringLiteral("https://dns.quad9.net/dns-query");

} // namespace

// Searches just the modes offered for the given release, so a key that is valid elsewhere but not
// offered there is treated like an unknown one. The comparison is exact and case-sensitive.
ServiceMode readServiceMode(const QString& key, Release release) {
    for (const auto mode : serviceModeChoices(release)) {
        if (enumKey(mode) == key)
            return mode;
    }
    // Reached for an empty key, an unknown key and a mode this release does not offer. It matches
    // the default of the serviceMode option, so a missing entry and an unusable one read the same.
    return ServiceMode::tun;
}

// The list is a function-local static, built on the first call and then shared. That first call
// can come from the remoteDnsAddress initializer below, so the list is ready whenever it is asked
// for. The returned reference stays valid until the program's statics are destroyed.
const QStringList& ConfigOptions::remoteDnsAddressChoices() {
    static const QStringList choices{QStringLiteral("local"),          QStringLiteral("tcp://8.8.8.8"),
                                     QStringLiteral("tcp://1.1.1.1"), QStringLiteral("https://1.1.1.1/dns-query"),
                                     kNamedDoh,                       QStringLiteral("tcp://4.4.2.2")};
    return choices;
}

// Kept separate from the remote list because the entries differ: this one has udp addresses and
// two bare IP addresses without a scheme, while the remote one has neither. Code that reads a
// chosen address must therefore accept both forms.
const QStringList& ConfigOptions::directDnsAddressChoices() {
    static const QStringList choices{
        QStringLiteral("local"),         QStringLiteral("udp://223.5.5.5"), QStringLiteral("udp://1.1.1.1"),
        QStringLiteral("udp://1.1.1.2"), QStringLiteral("tcp://1.1.1.1"),   QStringLiteral("https://1.1.1.1/dns-query"),
        kNamedDoh,                       QStringLiteral("4.4.2.2"),         QStringLiteral("8.8.8.8")};
    return choices;
}

// Both http and https addresses are offered, and not all of them have a generate_204 path, so a
// caller cannot assume one fixed path. The default of connectionTestUrl is one of these entries;
// keep it in the list when editing.
const QStringList& ConfigOptions::connectionTestUrlChoices() {
    static const QStringList choices{QStringLiteral("http://connectivitycheck.gstatic.com/generate_204"),
                                     QStringLiteral("http://www.gstatic.com/generate_204"),
                                     QStringLiteral("https://www.gstatic.com/generate_204"),
                                     QStringLiteral("https://redirector.googlevideo.com/generate_204"),
                                     QStringLiteral("http://cp.cloudflare.com"),
                                     QStringLiteral("http://kernel.org"),
                                     QStringLiteral("http://detectportal.firefox.com"),
                                     QStringLiteral("http://captive.apple.com/hotspot-detect.html"),
                                     QStringLiteral("https://1.1.1.1"),
                                     QStringLiteral("http://1.1.1.1")};
    return choices;
}

// The entries are stored as they stand, since fragmentPackets has no converters. Rewording one
// leaves older saved values outside the list.
const QStringList& ConfigOptions::fragmentPacketsChoices() {
    static const QStringList choices{QStringLiteral("tlshello"), QStringLiteral("1-1"), QStringLiteral("1-2"),
                                     QStringLiteral("1-3"),      QStringLiteral("1-4"), QStringLiteral("1-5")};
    return choices;
}

// clang-format off
const ConfigOptions::Option<Region, QString> ConfigOptions::region = Entry<Region, QString>::create(
    key("region"), Region::other, {.converters = byName<Region>("Region")});
const ConfigOptions::Option<BalancerStrategy, QString> ConfigOptions::balancerStrategy = Entry<BalancerStrategy, QString>::create(
    key("balancer-strategy"), BalancerStrategy::roundRobin, {.converters = byKey<BalancerStrategy>("BalancerStrategy")});
const ConfigOptions::Option<DefaultProxy, QString> ConfigOptions::defaultProxy = Entry<DefaultProxy, QString>::create(
    key("default-proxy"), DefaultProxy::balance, {.converters = byKey<DefaultProxy>("DefaultProxy")});
const ConfigOptions::Option<bool> ConfigOptions::useSystemTlsEngine = Entry<bool>::create(key("use-system-tls-engine"), true);
// The lambda wraps readServiceMode because that function has a second, defaulted parameter. The
// default argument is evaluated on each conversion, so the release is looked up every time a
// stored key is read. Writing uses enumKey, the same function the reader compares against, so an
// offered mode survives a round trip.
const ConfigOptions::Option<ServiceMode, QString> ConfigOptions::serviceMode = Entry<ServiceMode, QString>::create(
    key("service-mode"), ServiceMode::tun,
    {.converters = {.mapFrom = [](const QString& k) { return readServiceMode(k); },
                    .mapTo = [](const ServiceMode& mode) { return enumKey(mode); },
                    .validator = {},
                    .typeName = QStringLiteral("ServiceMode")}});
const ConfigOptions::Option<LogLevel, QString> ConfigOptions::logLevel = Entry<LogLevel, QString>::create(
    key("log-level"), LogLevel::warn, {.converters = byName<LogLevel>("LogLevel"), .possibleValues = logLevelChoices()});
const ConfigOptions::Option<bool> ConfigOptions::resolveDestination = Entry<bool>::create(key("resolve-destination"), false);
// The lambdas give the plain key functions the exact signatures the converters need. Reading and
// writing must both stay key based, or saved values would no longer be recognised.
const ConfigOptions::Option<IPv6Mode, QString> ConfigOptions::ipv6Mode = Entry<IPv6Mode, QString>::create(
    key("ipv6-mode"), IPv6Mode::ipv4Only,
    {.converters = {.mapFrom = [](const QString& k) { return ipv6ModeFromKey(k); },
                    .mapTo = [](const IPv6Mode& mode) { return enumKey(mode); },
                    .validator = {},
                    .typeName = QStringLiteral("IPv6Mode")}});
const ConfigOptions::Option<QString> ConfigOptions::remoteDnsAddress = Entry<QString>::create(
    key("remote-dns-address"), QStringLiteral("tcp://8.8.8.8"),
    {.converters = nonBlankConverters(), .possibleValues = remoteDnsAddressChoices()});
const ConfigOptions::Option<DomainStrategy, QString> ConfigOptions::remoteDnsDomainStrategy = Entry<DomainStrategy, QString>::create(
    key("remote-dns-domain-strategy"), DomainStrategy::auto_, {.converters = byKey<DomainStrategy>("DomainStrategy")});
const ConfigOptions::Option<QString> ConfigOptions::directDnsAddress = Entry<QString>::create(
    key("direct-dns-address"), QStringLiteral("1.1.1.1"),
    {.defaultValueFunction = [](platform::Ref& ref) -> std::optional<QString> {
         // Read once when the holder is built; a later change of region keeps this default until a reset.
         if (ref.read(ConfigOptions::region) == Region::cn)
             return QStringLiteral("223.5.5.5");
         // Both branches return a value, never an empty optional. This repeats the fixed default
         // given to create above, so change the two together.
         return QStringLiteral("1.1.1.1");
     },
     .converters = nonBlankConverters(),
     .possibleValues = directDnsAddressChoices()});
const ConfigOptions::Option<DomainStrategy, QString> ConfigOptions::directDnsDomainStrategy = Entry<DomainStrategy, QString>::create(
    key("direct-dns-domain-strategy"), DomainStrategy::auto_, {.converters = byKey<DomainStrategy>("DomainStrategy")});
// The default ports in this file are all different, so the listeners can run side by side: 12334
// mixed, 12335 tproxy, 12336 redirect, 12337 direct, 12338 LAN sharing and 16756 for the clash
// API. Pick an unused number when adding another.
const ConfigOptions::Option<qint64> ConfigOptions::mixedPort = Entry<qint64>::create(key("mixed-port"), 12334, {.converters = portConverters()});
const ConfigOptions::Option<qint64> ConfigOptions::tproxyPort = Entry<qint64>::create(key("tproxy-port"), 12335, {.converters = portConverters()});
const ConfigOptions::Option<qint64> ConfigOptions::directPort = Entry<qint64>::create(key("direct-port"), 12337, {.converters = portConverters()});
const ConfigOptions::Option<qint64> ConfigOptions::redirectPort = Entry<qint64>::create(key("redirect-port"), 12336, {.converters = portConverters()});
const ConfigOptions::Option<bool> ConfigOptions::enableMixedPort = Entry<bool>::create(key("enable-mixed-port"), true);
const ConfigOptions::Option<bool> ConfigOptions::enableTproxyPort = Entry<bool>::create(key("enable-tproxy-port"), false);
const ConfigOptions::Option<bool> ConfigOptions::enableDirectPort = Entry<bool>::create(key("enable-direct-port"), false);
const ConfigOptions::Option<bool> ConfigOptions::enableRedirectPort = Entry<bool>::create(key("enable-redirect-port"), false);
const ConfigOptions::Option<TunImplementation, QString> ConfigOptions::tunImplementation = Entry<TunImplementation, QString>::create(
    key("tun-implementation"), TunImplementation::sing15, {.converters = byName<TunImplementation>("TunImplementation")});
const ConfigOptions::Option<qint64> ConfigOptions::mtu = Entry<qint64>::create(key("mtu"), 9000);
const ConfigOptions::Option<bool> ConfigOptions::strictRoute = Entry<bool>::create(key("strict-route"), true);
const ConfigOptions::Option<QString> ConfigOptions::connectionTestUrl = Entry<QString>::create(
    key("connection-test-url"), QStringLiteral("http://captive.apple.com/hotspot-detect.html"),
    {.converters = nonBlankConverters(true), .possibleValues = connectionTestUrlChoices()});
// Held in memory as microseconds but stored as a whole number. The default of 600 seconds converts
// implicitly and without loss to 600000000 microseconds; code reading this option must not take
// the count as seconds.
const ConfigOptions::Option<std::chrono::microseconds, qint64> ConfigOptions::urlTestInterval =
    Entry<std::chrono::microseconds, qint64>::create(key("url-test-interval"), std::chrono::seconds(600),
                                                     {.converters = secondsConverters()});
const ConfigOptions::Option<qint64> ConfigOptions::uploadTestSize = Entry<qint64>::create(key("upload-test-size"), 1);
const ConfigOptions::Option<qint64> ConfigOptions::uploadTestLimit = Entry<qint64>::create(key("upload-test-limit"), 20);
const ConfigOptions::Option<SpeedTestDirection, QString> ConfigOptions::speedTestDirection = Entry<SpeedTestDirection, QString>::create(
    key("speed-test-direction"), SpeedTestDirection::upload,
    {.converters = byNameOr("SpeedTestDirection", SpeedTestDirection::upload)});
const ConfigOptions::Option<qint64> ConfigOptions::clashApiPort = Entry<qint64>::create(key("clash-api-port"), 16756, {.converters = portConverters()});
const ConfigOptions::Option<bool> ConfigOptions::allowConnectionFromLan = Entry<bool>::create(key("allow-connection-from-lan"), false);
// This key is written with underscores, unlike the hyphenated keys around it. Making it uniform
// would lose passwords already saved. The empty default means no password has been set, which is
// the state setLanSharingIn tests for.
const ConfigOptions::Option<QString> ConfigOptions::lanSharingPassword = Entry<QString>::create(key("lan_sharing_password"), QString());
const ConfigOptions::Option<qint64> ConfigOptions::lanSharingPort = Entry<qint64>::create(key("lan-sharing-port"), 12338, {.converters = portConverters()});
const ConfigOptions::Option<bool> ConfigOptions::localProxyAuth = Entry<bool>::create(key("local-proxy-auth"), false);
const ConfigOptions::Option<bool> ConfigOptions::localProxyInVpn = Entry<bool>::create(key("local-proxy-in-vpn"), false);
const ConfigOptions::Option<bool> ConfigOptions::enableTlsFragment = Entry<bool>::create(key("enable-tls-fragment"), false);
const ConfigOptions::Option<QString> ConfigOptions::fragmentPackets = Entry<QString>::create(
    key("fragment-packets"), QStringLiteral("tlshello"), {.possibleValues = fragmentPacketsChoices()});
// Ranges are stored as one text. The options that start with a filled range, here 10 to 30, pass
// false to rangeConverters, while the noise options, whose default is an empty range, pass true.
const ConfigOptions::Option<OptionalRange, QString> ConfigOptions::tlsFragmentSize = Entry<OptionalRange, QString>::create(
    key("tls-fragment-size"), OptionalRange{10, 30}, {.converters = rangeConverters(false)});
const ConfigOptions::Option<OptionalRange, QString> ConfigOptions::tlsFragmentSleep = Entry<OptionalRange, QString>::create(
    key("tls-fragment-sleep"), OptionalRange{2, 8}, {.converters = rangeConverters(false)});
const ConfigOptions::Option<bool> ConfigOptions::enableTlsMixedSniCase = Entry<bool>::create(key("enable-tls-mixed-sni-case"), false);
const ConfigOptions::Option<bool> ConfigOptions::enableTlsPadding = Entry<bool>::create(key("enable-tls-padding"), false);
const ConfigOptions::Option<OptionalRange, QString> ConfigOptions::tlsPaddingSize = Entry<OptionalRange, QString>::create(
    key("tls-padding-size"), OptionalRange{1, 1500}, {.converters = rangeConverters(false)});
const ConfigOptions::Option<QString> ConfigOptions::extraSecurityWarpLicenseKey = Entry<QString>::create(key("extra-security-warp-license-key"), QString());
const ConfigOptions::Option<WarpTunnel, QString> ConfigOptions::extraSecurityWarpTunnel = Entry<WarpTunnel, QString>::create(
    key("extra-security-warp-tunnel"), WarpTunnel::auto_, {.converters = byNameOr("WarpTunnel", WarpTunnel::auto_)});
const ConfigOptions::Option<qint64> ConfigOptions::extraSecurityWarpMtu = Entry<qint64>::create(key("extra-security-warp-mtu"), 0);
const ConfigOptions::Option<PsiphonRegion, QString> ConfigOptions::extraSecurityPsiphonRegion = Entry<PsiphonRegion, QString>::create(
    key("extra-security-psiphon-region"), PsiphonRegion::auto_, {.converters = byName<PsiphonRegion>("PsiphonRegion")});
const ConfigOptions::Option<QString> ConfigOptions::extraSecurityPsiphonConduitPairingId = Entry<QString>::create(
    key("extra-security-psiphon-conduit-pairing-id"), QString());
// An absent optional stands for no profile chosen, which stays distinct from an empty id. Readers
// must check for a value before using it.
const ConfigOptions::Option<std::optional<QString>> ConfigOptions::extraSecurityProfileId = Entry<std::optional<QString>>::create(
    key("extra-security-profile-id"), std::nullopt);
const ConfigOptions::Option<QString> ConfigOptions::unblockerWarpLicenseKey = Entry<QString>::create(key("unblocker-warp-license-key"), QString());
const ConfigOptions::Option<WarpTunnel, QString> ConfigOptions::unblockerWarpTunnel = Entry<WarpTunnel, QString>::create(
    key("unblocker-warp-tunnel"), WarpTunnel::auto_, {.converters = byNameOr("WarpTunnel", WarpTunnel::auto_)});
const ConfigOptions::Option<WarpEndpointSource, QString> ConfigOptions::unblockerWarpEndpoint = Entry<WarpEndpointSource, QString>::create(
    key("unblocker-warp-endpoint"), WarpEndpointSource::scan,
    {.converters = byNameOr("WarpEndpointSource", WarpEndpointSource::scan)});
const ConfigOptions::Option<QString> ConfigOptions::unblockerWarpCleanIp = Entry<QString>::create(key("unblocker-warp-clean-ip"), QString());
const ConfigOptions::Option<qint64> ConfigOptions::unblockerWarpPort = Entry<qint64>::create(key("unblocker-warp-port"), 0, {.converters = portConverters()});
// The default range holds no bounds, so code using it must handle the empty case and not expect
// two numbers.
const ConfigOptions::Option<OptionalRange, QString> ConfigOptions::unblockerWarpNoise = Entry<OptionalRange, QString>::create(
    key("unblocker-warp-noise"), OptionalRange{}, {.converters = rangeConverters(true)});
const ConfigOptions::Option<OptionalRange, QString> ConfigOptions::unblockerWarpNoiseSize = Entry<OptionalRange, QString>::create(
    key("unblocker-warp-noise-size"), OptionalRange{}, {.converters = rangeConverters(true)});
const ConfigOptions::Option<QString> ConfigOptions::unblockerWarpNoiseMode = Entry<QString>::create(key("unblocker-warp-noise-mode"), QString());
const ConfigOptions::Option<OptionalRange, QString> ConfigOptions::unblockerWarpNoiseDelay = Entry<OptionalRange, QString>::create(
    key("unblocker-warp-noise-delay"), OptionalRange{}, {.converters = rangeConverters(true)});
const ConfigOptions::Option<qint64> ConfigOptions::unblockerWarpMtu = Entry<qint64>::create(key("unblocker-warp-mtu"), 0);
// The whole record is kept as one text under a single key, so changing one field means writing the
// full record again. The same holds for the masque and awg options below.
const ConfigOptions::Option<SingboxWarpScannerOption, QString> ConfigOptions::unblockerWarpScanner = Entry<SingboxWarpScannerOption, QString>::create(
    key("unblocker-warp-scanner"), SingboxWarpScannerOption{},
    {.converters = jsonRecordConverters<SingboxWarpScannerOption>(QStringLiteral("SingboxWarpScannerOption"))});
const ConfigOptions::Option<SingboxWarpMasqueOption, QString> ConfigOptions::unblockerWarpMasque = Entry<SingboxWarpMasqueOption, QString>::create(
    key("unblocker-warp-masque"), SingboxWarpMasqueOption{},
    {.converters = jsonRecordConverters<SingboxWarpMasqueOption>(QStringLiteral("SingboxWarpMasqueOption"))});
const ConfigOptions::Option<SingboxWarpAwgOption, QString> ConfigOptions::unblockerWarpAwg = Entry<SingboxWarpAwgOption, QString>::create(
    key("unblocker-warp-awg"), SingboxWarpAwgOption{},
    {.converters = jsonRecordConverters<SingboxWarpAwgOption>(QStringLiteral("SingboxWarpAwgOption"))});
const ConfigOptions::Option<PsiphonRegion, QString> ConfigOptions::unblockerPsiphonRegion = Entry<PsiphonRegion, QString>::create(
    key("unblocker-psiphon-region"), PsiphonRegion::auto_, {.converters = byName<PsiphonRegion>("PsiphonRegion")});
const ConfigOptions::Option<QString> ConfigOptions::unblockerPsiphonConduitPairingId = Entry<QString>::create(
    key("unblocker-psiphon-conduit-pairing-id"), QString());
const ConfigOptions::Option<std::optional<QString>> ConfigOptions::unblockerProfileId = Entry<std::optional<QString>>::create(
    key("unblocker-profile-id"), std::nullopt);
const ConfigOptions::Option<bool> ConfigOptions::enableClashApi = Entry<bool>::create(key("enable-clash-api"), true);
const ConfigOptions::Option<bool> ConfigOptions::enableFakeDns = Entry<bool>::create(key("enable-fake-dns"), false);
const ConfigOptions::Option<bool> ConfigOptions::independentDnsCache = Entry<bool>::create(key("independent-dns-cache"), true);
const ConfigOptions::Option<ChainStatus, QString> ConfigOptions::chainStatus = Entry<ChainStatus, QString>::create(
    key("chain-status"), ChainStatus::off, {.converters = byName<ChainStatus>("ChainStatus")});
// The fallback handed to the converters repeats the default, so unrecognised stored text and a
// missing entry both give warp. The unblocker option below does the same with psiphon.
const ConfigOptions::Option<ChainMode, QString> ConfigOptions::extraSecurityMode = Entry<ChainMode, QString>::create(
    key("extra-security-mode"), ChainMode::warp, {.converters = chainModeConverters(ChainMode::warp)});
const ConfigOptions::Option<ChainMode, QString> ConfigOptions::unblockerMode = Entry<ChainMode, QString>::create(
    key("unblocker-mode"), ChainMode::psiphon, {.converters = chainModeConverters(ChainMode::psiphon)});
const ConfigOptions::Option<bool> ConfigOptions::hideLocalProxyOnPick = Entry<bool>::create(key("hide-local-proxy-on-pick"), false);
// clang-format on

const platform::Provider<bool> ConfigOptions::hasExperimentalFeatures{
    "hasExperimentalFeatures", platform::Lifetime::autoDispose(), [](platform::Ref&) { return false; }};

// These texts differ from the storage keys above: the licence entry is
// "extra-security.warp.license-key" here but "extra-security-warp-license-key" in storage, and the
// password uses hyphens here and underscores there. Do not use one set in place of the other.
const QStringList& ConfigOptions::privatePreferencesKeys() {
    static const QStringList keys{QStringLiteral("extra-security.warp.license-key"),
                                  QStringLiteral("unblocker.warp.license-key"),
                                  QStringLiteral("lan-sharing-password")};
    return keys;
}

// The bundle stores addresses of the static options, not their values, so editing through it
// changes the same preferences as using the options directly. Every holder is filled for this hop.
// The designated initializers must follow the member order of WarpHopPreferences, or the code does
// not compile.
const WarpHopPreferences& ConfigOptions::unblockerWarp() {
    static const WarpHopPreferences bundle{
        .isExtraSecurity = false,
        .tunnel = &unblockerWarpTunnel,
        .licenseKey = &unblockerWarpLicenseKey,
        .mtu = &unblockerWarpMtu,
        .endpoint = &unblockerWarpEndpoint,
        .cleanIp = &unblockerWarpCleanIp,
        .port = &unblockerWarpPort,
        .masque = &unblockerWarpMasque,
        .awg = &unblockerWarpAwg,
        .scanner = &unblockerWarpScanner,
        .noise = &unblockerWarpNoise,
        .noiseMode = &unblockerWarpNoiseMode,
        .noiseSize = &unblockerWarpNoiseSize,
        .noiseDelay = &unblockerWarpNoiseDelay,
    };
    return bundle;
}

// The holders not listed keep their nullptr defaults: endpoint, cleanIp, port, masque, awg,
// scanner and the four noise ones. Code that works with either bundle must test these pointers, or
// isExtraSecurity, before dereferencing them.
const WarpHopPreferences& ConfigOptions::extraSecurityWarp() {
    static const WarpHopPreferences bundle{
        .isExtraSecurity = true,
        .tunnel = &extraSecurityWarpTunnel,
        .licenseKey = &extraSecurityWarpLicenseKey,
        .mtu = &extraSecurityWarpMtu,
    };
    return bundle;
}

namespace {

// Context: the container (screens) or a provider's Ref (notifiers); both read and reach notifiers alike.
template <typename Context> QCoro::Task<void> setLanSharingIn(Context& context, bool on) {
    // A password is generated only when sharing is being turned on and none is stored. Turning it
    // off skips this block and leaves the password alone, so turning it on again later reuses it.
    if (on && context.read(ConfigOptions::lanSharingPassword).isEmpty()) {
        auto storing = context.notifier(ConfigOptions::lanSharingPassword).update(generateProxySecret());
        // The write has to finish before the password is read again below; without the wait that
        // check could still see the old empty value. If the password is still empty, the task ends
        // normally with the sharing flag untouched and reports no error, so a caller that needs
        // the outcome must read allowConnectionFromLan.
        co_await storing;
        // No sharing without a stored password.
        if (context.read(ConfigOptions::lanSharingPassword).isEmpty())
            co_return;
    }
    // Reached when turning off, when a password already existed, or after a new one was confirmed.
    // Writing the flag last means nothing watching it sees sharing switched on ahead of its
    // password.
    auto sharing = context.notifier(ConfigOptions::allowConnectionFromLan).update(on);
    co_await sharing;
}

} // namespace

// The container is held by reference across the suspensions, so it must outlive the returned task.
QCoro::Task<void> setLanSharing(platform::ProviderContainer& container, bool on) {
    co_await setLanSharingIn(container, on);
}

// The ref is taken by value, so the copy lives in this coroutine's frame while setLanSharingIn
// holds a reference to it. Taking it by reference would leave that dangling if the caller's ref
// ended before the task did.
QCoro::Task<void> setLanSharing(platform::Ref ref, bool on) {
    co_await setLanSharingIn(ref, on);
}
