// The VPN path end to end through the program's own host: the core interface on one end of the messenger, the
// host's VPN controller (privileged-service path) on the other, this build's quillmarsh in "--tunnel" mode as its
// tunnel commands and the stand-in background service as the privileged service.
#include "vpn_fixture.h"

#include "channel/in_process_messenger.h"
#include "platform/code_signing.h"
#include "platform/extension_activator.h"
#include "platform/secure_random.h"
#include "tunnel_service/service_installer.h"
#include "vpn/macos_vpn_controller.h"

#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

using namespace testsupport;

struct ServiceEnvironment {
    explicit ServiceEnvironment(const BackgroundService& service) {
        qputenv("KORVANE_SERVICE_LISTEN", QStringLiteral("127.0.0.1:%1").arg(service.port).toUtf8());
        qputenv("KORVANE_SERVICE_DATA_DIR", QFile::encodeName(service.dataDir()));
    }
    ~ServiceEnvironment() {
        qunsetenv("KORVANE_SERVICE_LISTEN");
        qunsetenv("KORVANE_SERVICE_DATA_DIR");
    }
};

// The host's VPN controller on the privileged-service path (its tunnel-provider stand-ins beside it) on one end.
struct RealHost {
    RealHost(platform::BinaryMessenger& end, host::TunnelServiceSetup setup)
        : controller(end, host::BundleSettings{}, host::TunnelProviderPlatform{store, random, activator, signing},
                     std::move(setup)) {}

    host::VpnPreferencesStore store{QString(), [] { return std::make_shared<host::FakeTunnelConnection>(); }};
    host::SystemSecureRandom random;
    host::FakeExtensionActivator activator;
    host::FakeCodeSigning signing;
    host::MacOSVPNController controller;
};

// A folder put first on PATH for as long as the object lives.
struct PathPrepended {
    explicit PathPrepended(const QString& folder) { qputenv("PATH", QFile::encodeName(folder) + ':' + saved); }
    ~PathPrepended() { qputenv("PATH", saved); }
    const QByteArray saved = qgetenv("PATH");
};

// This build's quillmarsh as the host's tunnel commands.
QString hostProgram() {
    return QFileInfo(StandinLauncher::corePath()).absolutePath() + QStringLiteral("/quillmarsh");
}

// The app's folders below root, made.
AppDirectoriesEntity madeDirectories(const QString& root) {
    AppDirectoriesEntity directories{root + QStringLiteral("/base"), root + QStringLiteral("/tmp"),
                                     root + QStringLiteral("/work")};
    for (const QString& dir : {directories.baseDir, directories.tempDir, directories.workingDir})
        QDir().mkpath(dir);
    return directories;
}

// The app's macOS core interface with the stand-in core as its foreground core, on the other end.
std::unique_ptr<CoreInterfaceMacOS> appCore(platform::BinaryMessenger& end, FakeClock& clock) {
    CoreLocations locations;
    locations.executable = StandinLauncher::corePath();
    locations.library = StandinLauncher::libraryPath();
    return std::make_unique<CoreInterfaceMacOS>(end, clock, locations, shortLimits(), 0); // it reports its port
}

} // namespace

TEST(CoreInterfaceWithHost, VpnModeConnectsThroughTheInstalledServiceAndStopsIt) {
    BackgroundService service;
    ASSERT_EQ(service.launch().kind, StandinReadiness::Kind::Ready);
    const ServiceEnvironment environment(service); // for the tunnel commands, children of quillmarsh

    platform::InProcessMessengerPair pair;
    host::TunnelServiceSetup setup;
    setup.executable = hostProgram();
    setup.installScript = service.root.path() + QStringLiteral("/install-tunnel-service.sh");
    writeFile(setup.installScript, "exit 1\n"); // present, so the service path is available; never run here
    setup.endpoint = {service.dataDir(), service.port, ::getuid()};
    RealHost host(pair.hostEnd(), setup);

    QTemporaryDir root = makeTempDir();
    const AppDirectoriesEntity directories = madeDirectories(root.path());
    FakeClock clock;
    const auto made = appCore(pair.appEnd(), clock);
    CoreInterfaceMacOS& core = *made;
    QList<CoreStatus> statuses;
    auto listening = core.managedStatus().listen([&](const CoreStatus& status) { statuses << status; });

    ASSERT_EQ(await(core.setup(directories, false, 1)), QString());
    EXPECT_TRUE(core.tunnelService());
    await(core.setOptions(MacCore::options(true)));
    const QString config = directories.workingDir + QStringLiteral("/config.json");
    writeFile(config, directConfig());
    await(core.startManaged(config, QStringLiteral("Home"), false), 60000);
    EXPECT_EQ(statuses.last(), CoreStatus::started());
    EXPECT_TRUE(core.platformManaged());
    EXPECT_EQ(service.engineStatus(), "started");
    // The background client reaches the service with the secret the host reported.
    (void)await(core.bgClient()->getSystemInfo({}, CallLimit::deadline(5s)));

    EXPECT_TRUE(await(core.stop(), 30000));
    EXPECT_EQ(service.engineStatus(), "stopped");
    listening.cancel();
    await(core.dispose());
    await(core.shutdown());
}

// Choosing VPN mode without the service: the app's core interface asks the host to install it, and the host runs the
// desktop's administrator prompt (pkexec, here a recording stand-in on PATH that answers "dismissed") with the
// install script, the install folder and the user; the dismissal comes back as its text.
TEST(CoreInterfaceWithHost, VpnModeWithoutTheServiceAsksToInstallIt) {
    QTemporaryDir dir = makeTempDir();
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    writeFile(bin + QStringLiteral("/pkexec"),
              QStringLiteral("#!/bin/bash\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '%1/pkexec.args'; done\nexit 126\n")
                  .arg(dir.path())
                  .toUtf8());
    QFile::setPermissions(bin + QStringLiteral("/pkexec"), QFile::ReadOwner | QFile::ExeOwner);
    const PathPrepended path(bin);

    platform::InProcessMessengerPair pair;
    host::TunnelServiceSetup setup;
    setup.executable = hostProgram();
    setup.installScript = dir.filePath(QStringLiteral("install-tunnel-service.sh"));
    setup.installPath = dir.filePath(QStringLiteral("app"));
    writeFile(setup.installScript, "exit 0\n");
    QDir().mkpath(dir.filePath(QStringLiteral("data")));
    // No service: an empty data folder and a port nobody listens on.
    const ClosedLoopbackPort closed;
    setup.endpoint = {dir.filePath(QStringLiteral("data")), closed.port(), ::getuid()};
    RealHost host(pair.hostEnd(), setup);

    const AppDirectoriesEntity directories = madeDirectories(dir.path());
    FakeClock clock;
    const auto made = appCore(pair.appEnd(), clock);
    CoreInterfaceMacOS& core = *made;
    ASSERT_EQ(await(core.setup(directories, false, 1)), QString());
    EXPECT_TRUE(core.tunnelService());

    const auto installing = testsupport::probe(core.installAdminBgService());
    ASSERT_TRUE(waitUntil([&] { return installing->done; }, 60000));
    EXPECT_EQ(thrownText(installing), std::string(host::install_text::cancelled));

    QFile args(dir.filePath(QStringLiteral("pkexec.args")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const passwd* user = ::getpwuid(::getuid());
    const QList<QByteArray> expected{"/bin/bash", QFile::encodeName(setup.installScript),
                                     QFile::encodeName(setup.installPath), QByteArray(user ? user->pw_name : "")};
    EXPECT_EQ(args.readAll().split('\0').mid(0, 4), expected);

    await(core.dispose());
    await(core.shutdown());
}
