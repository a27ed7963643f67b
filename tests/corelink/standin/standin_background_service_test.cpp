// The background service mode: plaintext gRPC that admits only calls carrying the control secret, and the tunnel
// commands that drive it.
#include "standin_fixture.h"

#include <QFileInfo>

namespace {

using namespace testsupport;

// Starts a real service process for each test and drives it from outside, either through gRPC
// stubs on a plaintext channel or by running the core's tunnel commands. The first three tests
// look at the secret: which calls it lets through, how it is kept on disk and how long it must be.
// The last two follow a request file through connect and disconnect, and compare exit codes, error
// output and the engine status the service reports. Each test launches its own service, so no
// engine state carries over between them.
TEST(BackgroundServiceTest, AdmitsOnlyCallsCarryingTheControlSecret) {
    BackgroundService service;
    ASSERT_EQ(service.launch().kind, Kind::Ready) << service.launcher.standardError().toStdString();
    const auto channel = plaintextChannel(service.port);
    auto admin = adminbgservice::KorvaneAdminBG::NewStub(channel);
    auto core = kcore::Core::NewStub(channel);
    // The wrong secret has the right length and the prefix has the right characters, so a check of
    // length alone or of the leading part alone would let one of them pass.
    const struct {
        const char* name;
        std::optional<std::string> header;
        grpc::StatusCode expected;
    } cases[] = {
        {"no header", std::nullopt, grpc::StatusCode::UNAUTHENTICATED},
        {"wrong secret", std::string(service.secret().size(), 'x'), grpc::StatusCode::UNAUTHENTICATED},
        {"secret prefix", service.secret().substr(0, 10), grpc::StatusCode::UNAUTHENTICATED},
        {"right secret", service.secret(), grpc::StatusCode::OK},
    };
    for (const auto& c : cases) {
        // A gRPC client context serves a single call, so both stubs get a fresh one in each round.
        grpc::ClientContext adminContext;
        grpc::ClientContext coreContext;
        for (auto* context : {&adminContext, &coreContext}) {
            withDeadline(*context);
            // An absent value sends no header at all, which is a different case from sending an
            // empty one.
            if (c.header)
                context->AddMetadata("x-korvane-secret", *c.header);
        }
        adminbgservice::AdminBgResponse status;
        EXPECT_EQ(admin->Status(&adminContext, kcommon::Empty(), &status).error_code(), c.expected) << c.name;
        kcore::SystemInfo info;
        EXPECT_EQ(core->GetSystemInfo(&coreContext, kcommon::Empty(), &info).error_code(), c.expected) << c.name;
    }
}

TEST(BackgroundServiceTest, KeepsAnOwnerOnlySecretAndTheBuildIdOfItsCore) {
    BackgroundService service;
    ASSERT_EQ(service.launch().kind, Kind::Ready);
    const QFileInfo secretFile(service.dataDir() + QStringLiteral("/control.secret"));
    // The mask picks out the read and write bits of group and others; zero means none of them is
    // set. The owner's own bits are not looked at.
    EXPECT_EQ(secretFile.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              0);
    EXPECT_GE(service.secret().size(), 32u);

    // The same executable is asked for its build id in a second process, and the file in the data
    // directory must hold the same text. Both sides are trimmed because a trailing newline is no
    // part of the id.
    QProcess buildId;
    buildId.start(StandinLauncher::corePath(), {QStringLiteral("tunnel"), QStringLiteral("build-id")});
    ASSERT_TRUE(buildId.waitForFinished(10000));
    EXPECT_EQ(buildId.exitCode(), 0);
    const auto printed = buildId.readAllStandardOutput().trimmed();
    EXPECT_FALSE(printed.isEmpty());
    EXPECT_EQ(readFile(service.dataDir() + QStringLiteral("/build.id")).trimmed(), printed);
}

TEST(BackgroundServiceTest, RefusesAControlSecretTooShortForItsTunnelCommands) {
    BackgroundService service;
    QProcessEnvironment shortSecret;
    // 31 characters is one short of the 32 that the error output must mention, so this tests the
    // boundary itself.
    shortSecret.insert(QStringLiteral("KORVANE_CORE_SECRET"), QString(31, u'k'));
    const auto readiness = service.launch(shortSecret);
    ASSERT_EQ(readiness.kind, Kind::Exited) << service.launcher.standardError().toStdString();
    EXPECT_EQ(readiness.exitCode, 1);
    EXPECT_TRUE(service.launcher.standardError().contains("32")) << service.launcher.standardError().toStdString();
    // The refusal has to come before anything is stored: no secret file may be left behind.
    EXPECT_FALSE(QFileInfo::exists(service.dataDir() + QStringLiteral("/control.secret")));
}

TEST(BackgroundServiceTest, TunnelConnectRunsTheEngineAndDisconnectStopsIt) {
    BackgroundService service;
    ASSERT_EQ(service.launch().kind, Kind::Ready);
    EXPECT_EQ(service.engineStatus(), "stopped");

    const auto [connected, connectError] =
        service.tunnel({QStringLiteral("connect"), service.writeRequest(tunnelRequest(sampleConfig()))});
    EXPECT_EQ(connected, 0) << connectError.toStdString();
    // The status is read right after the command returns, with no waiting, so connect must not
    // report success before the engine runs.
    EXPECT_EQ(service.engineStatus(), "started");

    const auto [disconnected, disconnectError] = service.tunnel({QStringLiteral("disconnect")});
    EXPECT_EQ(disconnected, 0) << disconnectError.toStdString();
    EXPECT_EQ(service.engineStatus(), "stopped");
}

TEST(BackgroundServiceTest, TunnelConnectExplainsWhyItFailed) {
    BackgroundService service;
    ASSERT_EQ(service.launch().kind, Kind::Ready);
    // The rows fail at different depths: a readable request with no configuration in it, a
    // configuration that is not valid, and a request that cannot be parsed. They share one running
    // service, so a failed connect must leave it able to answer the next.
    const struct {
        const char* name;
        QByteArray request;
    } cases[] = {
        {"no configuration", R"({"configName":"x","settingsJSON":""})"},
        {"configuration the engine refuses", tunnelRequest("not json")},
        {"not JSON at all", "{"},
    };
    for (const auto& c : cases) {
        const auto [code, error] = service.tunnel({QStringLiteral("connect"), service.writeRequest(c.request)});
        EXPECT_EQ(code, 1) << c.name;
        EXPECT_FALSE(error.trimmed().isEmpty()) << c.name;
    }
    service.launcher.stop(200ms); // it does not watch its standard input; SIGTERM ends it
    const auto [code, error] =
        service.tunnel({QStringLiteral("connect"), service.writeRequest(tunnelRequest(sampleConfig()))});
    // The request is a good one this time, so the absent service is what makes the command fail,
    // and the message has to say so.
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(error.contains("not running")) << error.toStdString();
}

} // namespace
