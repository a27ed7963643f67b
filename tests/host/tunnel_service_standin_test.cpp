// The privileged-service path end to end: the stand-in's background service on a port and data folder of the
// test, driven through this build's own quillmarsh in "--tunnel" mode (which loads the stand-in core library).
#include "host_test_support.h"
#include "standin/standin_launcher.h"
#include "tunnel_service/tunnel_service_controller.h"
#include "wait.h"

#include <optional>
#include <unistd.h>

using namespace std::chrono_literals;
using hosttest::Answer;
using testsupport::StandinLauncher;
using testsupport::waitUntil;

namespace {

// Connects and disconnects once through a tunnel controller, against a background service started
// for the test. The guard class sets a process environment variable for its own lifetime, then
// puts the earlier value back or unsets the variable. The service has to report ready before the
// controller is built, because the port it chose goes both into the environment that child
// processes inherit and into the controller's endpoint. The controller's answers are then checked
// against that port and against the secret file in the data folder.
class EnvironmentOverride {
public:
    // The old value is read in the initialiser list, before qputenv in the body overwrites it. The
    // name is kept as a pointer, so it must outlive the guard, as string literals do.
    EnvironmentOverride(const char* name, const QByteArray& value)
        : name_(name)
        , saved_(qgetenv(name))
        , had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~EnvironmentOverride() {
        // qgetenv gives an empty array for an unset variable as well as for an empty one; had_
        // tells the two apart.
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray saved_;
    bool had_;
};

} // namespace

TEST(TunnelServiceWithStandin, ConnectsAndDisconnectsThroughTheServiceAndItsOwnProgram) {
    // Declared first and so destroyed last: the folder goes away after the controller and the
    // service launcher.
    QTemporaryDir root;
    const QString dataDir = root.filePath(QStringLiteral("data"));
    // The tunnel commands (children of quillmarsh) find the service through these; it picks its own port first.
    std::optional<EnvironmentOverride> listen;
    listen.emplace("KORVANE_SERVICE_LISTEN", "127.0.0.1:0");
    const EnvironmentOverride data("KORVANE_SERVICE_DATA_DIR", QFile::encodeName(dataDir));

    StandinLauncher service;
    ASSERT_TRUE(service.start(StandinLauncher::corePath(), {QStringLiteral("admin_bgservice")}));
    const auto readiness = service.waitForReadiness();
    ASSERT_EQ(readiness.kind, testsupport::StandinReadiness::Kind::Ready);
    const quint16 port = readiness.port;
    ASSERT_NE(port, 0);
    listen.reset();
    listen.emplace("KORVANE_SERVICE_LISTEN", QStringLiteral("127.0.0.1:%1").arg(port).toUtf8());

    host::TunnelServiceSetup setup;
    setup.executable = QFileInfo(StandinLauncher::corePath()).absolutePath() + QStringLiteral("/quillmarsh");
    // This script fails if run, so an installation through it cannot be what makes the service
    // ready.
    setup.installScript = hosttest::writeScript(root.filePath(QStringLiteral("install.sh")), QStringLiteral("exit 1"));
    setup.endpoint = {dataDir, port, ::getuid()};
    host::TunnelServiceController controller(setup);
    ASSERT_TRUE(waitUntil([&] { return controller.state().value(u"serviceReady").toBool(); }, 20000));

    // The reply shares ownership of the answer, so one that arrives after a failed wait has left
    // the test still writes to live memory.
    auto started = std::make_shared<Answer>();
    controller.handle({QStringLiteral("start"),
                       platform::EncodableMap{{QStringLiteral("configContent"),
                                               QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"direct"}]})")},
                                              {QStringLiteral("settingsJSON"), QStringLiteral("{}")},
                                              {QStringLiteral("configName"), QStringLiteral("Home")}}},
                      platform::MethodResultReply([started](platform::MethodResult result) { started->result = result; }));
    ASSERT_TRUE(waitUntil([&] { return started->arrived(); }, 60000));
    ASSERT_FALSE(started->error()) << started->error()->message.toStdString();
    const platform::EncodableMap state = started->map();
    EXPECT_EQ(state.value(u"status"), platform::EncodableValue("connected"));
    EXPECT_EQ(state.value(u"port"), platform::EncodableValue(static_cast<int>(port)));
    // Trimmed, so a line end after the secret in the file makes no difference.
    EXPECT_EQ(state.value(u"secret").toString(),
              hosttest::readAll(dataDir + QStringLiteral("/control.secret")).trimmed());

    auto stopped = std::make_shared<Answer>();
    controller.handle({QStringLiteral("stop"), {}},
                      platform::MethodResultReply([stopped](platform::MethodResult result) { stopped->result = result; }));
    ASSERT_TRUE(waitUntil([&] { return stopped->arrived(); }, 20000));
    EXPECT_EQ(stopped->map().value(u"status"), platform::EncodableValue("disconnected"));
    EXPECT_FALSE(stopped->map().contains(u"message"));
}
