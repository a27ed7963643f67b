#pragma once

#include "core/preferences/preferences_notifier.h"
#include "features/chain/model/chain_mode.h"
#include "features/proxy/model/speed_test_direction.h"
#include "features/settings/data/config_option_instances.h"
#include "features/settings/data/option_converters.h"
#include "singbox/model/singbox_config_option.h"

#include <QList>
#include <utility>

// Any option of the export map, seen through its stored form.
class ExportedOption {
public:
    virtual ~ExportedOption() = default;
    virtual const platform::ProviderBase& provider() const = 0;
    // Writes a stored form read from an options file.
    // Throws OptionJsonError when raw is not of the stored kind.
    virtual QCoro::Task<void> updateRaw(const platform::Ref& ref, const OrderedJson& raw) const = 0;
    virtual QCoro::Task<void> reset(const platform::Ref& ref) const = 0;
    // The current value in its stored form (null for an absent optional text).
    virtual OrderedJson rawValue(const platform::Ref& ref) const = 0;
};

// The preferences of one WARP hop, so one settings view can edit either; the extra-security bundle has only the
// tunnel, licence key and MTU.
struct WarpHopPreferences {
    template <typename T, typename P = T> using Holder = const typename PreferencesNotifier<T, P>::Provider*;

    bool isExtraSecurity = false;
    Holder<WarpTunnel, QString> tunnel = nullptr;
    Holder<QString> licenseKey = nullptr;
    Holder<qint64> mtu = nullptr;
    Holder<WarpEndpointSource, QString> endpoint = nullptr;
    Holder<QString> cleanIp = nullptr;
    Holder<qint64> port = nullptr;
    Holder<SingboxWarpMasqueOption, QString> masque = nullptr;
    Holder<SingboxWarpAwgOption, QString> awg = nullptr;
    Holder<SingboxWarpScannerOption, QString> scanner = nullptr;
    Holder<OptionalRange, QString> noise = nullptr;
    Holder<QString> noiseMode = nullptr;
    Holder<OptionalRange, QString> noiseSize = nullptr;
    Holder<OptionalRange, QString> noiseDelay = nullptr;
};

// The options the proxy core takes from the user, and a few of the app's own, each a kept-alive preference.
struct ConfigOptions {
    template <typename T, typename P = T> using Entry = PreferencesNotifier<T, P>;
    template <typename T, typename P = T> using Option = typename Entry<T, P>::Provider;

    static const Option<Region, QString> region;
    static const Option<BalancerStrategy, QString> balancerStrategy;
    static const Option<DefaultProxy, QString> defaultProxy;
    static const Option<bool> useSystemTlsEngine;
    static const Option<ServiceMode, QString> serviceMode;
    static const Option<LogLevel, QString> logLevel;
    static const Option<bool> resolveDestination;
    static const Option<IPv6Mode, QString> ipv6Mode;
    static const Option<QString> remoteDnsAddress;
    static const Option<DomainStrategy, QString> remoteDnsDomainStrategy;
    static const Option<QString> directDnsAddress;
    static const Option<DomainStrategy, QString> directDnsDomainStrategy;
    static const Option<qint64> mixedPort;
    static const Option<qint64> tproxyPort;
    static const Option<qint64> directPort;
    static const Option<qint64> redirectPort;
    static const Option<bool> enableMixedPort;
    static const Option<bool> enableTproxyPort;
    static const Option<bool> enableDirectPort;
    static const Option<bool> enableRedirectPort;
    static const Option<TunImplementation, QString> tunImplementation;
    static const Option<qint64> mtu;
    static const Option<bool> strictRoute;
    static const Option<QString> connectionTestUrl;
    static const Option<std::chrono::microseconds, qint64> urlTestInterval;
    static const Option<qint64> uploadTestSize;
    static const Option<qint64> uploadTestLimit;
    static const Option<SpeedTestDirection, QString> speedTestDirection;
    static const Option<qint64> clashApiPort;
    static const Option<bool> allowConnectionFromLan;
    static const Option<QString> lanSharingPassword;
    static const Option<qint64> lanSharingPort;
    static const Option<bool> localProxyAuth;
    static const Option<bool> localProxyInVpn;
    static const Option<bool> enableTlsFragment;
    static const Option<QString> fragmentPackets;
    static const Option<OptionalRange, QString> tlsFragmentSize;
    static const Option<OptionalRange, QString> tlsFragmentSleep;
    static const Option<bool> enableTlsMixedSniCase;
    static const Option<bool> enableTlsPadding;
    static const Option<OptionalRange, QString> tlsPaddingSize;
    static const Option<QString> extraSecurityWarpLicenseKey;
    static const Option<WarpTunnel, QString> extraSecurityWarpTunnel;
    static const Option<qint64> extraSecurityWarpMtu;
    static const Option<PsiphonRegion, QString> extraSecurityPsiphonRegion;
    static const Option<QString> extraSecurityPsiphonConduitPairingId;
    static const Option<std::optional<QString>> extraSecurityProfileId;
    static const Option<QString> unblockerWarpLicenseKey;
    static const Option<WarpTunnel, QString> unblockerWarpTunnel;
    static const Option<WarpEndpointSource, QString> unblockerWarpEndpoint;
    static const Option<QString> unblockerWarpCleanIp;
    static const Option<qint64> unblockerWarpPort;
    static const Option<OptionalRange, QString> unblockerWarpNoise;
    static const Option<OptionalRange, QString> unblockerWarpNoiseSize;
    static const Option<QString> unblockerWarpNoiseMode;
    static const Option<OptionalRange, QString> unblockerWarpNoiseDelay;
    static const Option<qint64> unblockerWarpMtu;
    static const Option<SingboxWarpScannerOption, QString> unblockerWarpScanner;
    static const Option<SingboxWarpMasqueOption, QString> unblockerWarpMasque;
    static const Option<SingboxWarpAwgOption, QString> unblockerWarpAwg;
    static const Option<PsiphonRegion, QString> unblockerPsiphonRegion;
    static const Option<QString> unblockerPsiphonConduitPairingId;
    static const Option<std::optional<QString>> unblockerProfileId;
    static const Option<bool> enableClashApi;
    static const Option<bool> enableFakeDns;
    static const Option<bool> independentDnsCache;
    static const Option<ChainStatus, QString> chainStatus;
    static const Option<ChainMode, QString> extraSecurityMode;
    static const Option<ChainMode, QString> unblockerMode;
    static const Option<bool> hideLocalProxyOnPick;

    // The export map: export key to option, rows 1 to 63 in order.
    static const QList<std::pair<QString, std::shared_ptr<const ExportedOption>>>& preferences();
    // Left out of an anonymous export.
    static const QStringList& privatePreferencesKeys();
    // No option counts as experimental.
    static const platform::Provider<bool> hasExperimentalFeatures;

    static const WarpHopPreferences& unblockerWarp();
    static const WarpHopPreferences& extraSecurityWarp();

    // The option set assembled from the options above, the trace session and the route rules.
    static const platform::Provider<SingboxConfigOption> singboxConfigOptions;

    // The values offered for the DNS and connectivity-check options.
    static const QStringList& remoteDnsAddressChoices();
    static const QStringList& directDnsAddressChoices();
    static const QStringList& connectionTestUrlChoices();
    static const QStringList& fragmentPacketsChoices();
};

// How a stored "service-mode" reads: the first offered mode with that key, else tun.
ServiceMode readServiceMode(const QString& key, Release release = readRelease());

// Sharing the proxy on the local network, as the settings switch and the sharing dialog both do: turning it on
// first makes a password when none is set (a reset of the options empties it), so the proxy is never open to every
// device of the network.
QCoro::Task<void> setLanSharing(platform::ProviderContainer& container, bool on);
QCoro::Task<void> setLanSharing(platform::Ref ref, bool on);
