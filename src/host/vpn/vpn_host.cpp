/*
 * Assembles the VPN controller and owns the platform objects it works with. The bundle supplies
 * both the settings and the locations the tunnel service is set up from, while the saved
 * preferences live under the user's generic configuration directory.
 */
#include "vpn/vpn_host.h"

#include "platform/code_signing.h"
#include "platform/extension_activator.h"
#include "platform/secure_random.h"
#include "platform/vpn_preferences_store.h"
#include "vpn/macos_vpn_controller.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace host {

namespace {

// Stays empty when no configuration location is known; appending regardless would give a path at
// the filesystem root.
QString preferencesFile() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : config + QStringLiteral("/quillmarsh/vpn-preferences/preferences.json");
}

TunnelServiceSetup serviceSetupFor(const AppBundle& bundle) {
    TunnelServiceSetup setup;
    const QString root = bundle.bundlePath();
    const QString program = root + QLatin1Char('/') + QLatin1String(kHostProgramName);
    // An empty path stands for a host program that is absent or not executable.
    setup.executable = QFileInfo(program).isExecutable() ? program : QString();
    setup.installScript = bundle.resource(QStringLiteral("TunnelService/install-tunnel-service.sh"));
    setup.installPath = root;
    return setup;
}

} // namespace

// The controller keeps references to the four platform objects, so they must be built before it
// and outlive it. Members are initialized in the order the class declares them, not the order
// written here.
VpnHost::VpnHost(platform::BinaryMessenger& messenger, const AppBundle& bundle, QObject* parent)
    : QObject(parent)
    , store_(std::make_unique<VpnPreferencesStore>(
          preferencesFile(), [] { return std::make_shared<FakeTunnelConnection>(/*autoAdvance=*/true); }))
    , random_(std::make_unique<SystemSecureRandom>())
    , activator_(std::make_unique<FakeExtensionActivator>(/*autoComplete=*/true))
    , signing_(std::make_unique<FakeCodeSigning>())
    , controller_(std::make_unique<MacOSVPNController>(messenger, BundleSettings::fromInfo(bundle.info()),
                                                       TunnelProviderPlatform{*store_, *random_, *activator_, *signing_},
                                                       serviceSetupFor(bundle))) {}

// Defined here because unique_ptr needs complete types to delete what it holds, and the includes
// above provide them.
VpnHost::~VpnHost() = default;

} // namespace host
