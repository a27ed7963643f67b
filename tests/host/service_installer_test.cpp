/*
 * Drives the service installer through its whole path, from the first probe over the privilege
 * prompt to the wait for the service, with a fake service and shell scripts in place of the real
 * ones. ensure() builds a new installer for each call, so a test sets the scene first: the mode
 * file picks how the prompt ends, while the fake service's files and listener decide what the
 * probes find. The fake prompt is found through PATH, so the fixture changes the process
 * environment and puts it back after each test.
 */
#include "host_test_support.h"
#include "tunnel_service/service_installer.h"
#include "tunnel_service/tunnel_commands.h"

#include <pwd.h>
#include <unistd.h>

using namespace std::chrono_literals;
using hosttest::readAll;
using hosttest::writeScript;
using hosttest::writeText;

namespace {

// pkexec is found through PATH: the fixture puts a recording stand-in first. Its mode file says what it does:
// "cancel" (the prompt was dismissed, 126), "deny" (127), "fail" (the script failed) or "run" (runs the command).
class ServiceInstallerTest : public ::testing::Test {
protected:
    // The members below are initialised from service and dir, so these two must stay declared
    // ahead of them.
    hosttest::FakeService service;
    QTemporaryDir dir;
    QString savedPath = qEnvironmentVariable("PATH");
    QString program = writeScript(dir.filePath(QStringLiteral("quillmarsh")), QStringLiteral("echo build-7"));
    QString script = dir.filePath(QStringLiteral("install-tunnel-service.sh"));
    // The fake listener belongs to the test user, so that uid has to be the trusted owner for a
    // probe to succeed.
    host::ServiceEndpoint endpoint{service.dataDir(), service.port(), ::getuid()};
    int probes = 0;
    // Called after a probe has been counted, which lets a test change the fake service between two
    // attempts.
    std::function<void()> afterProbe;

    void SetUp() override {
        QDir(dir.path()).mkdir(QStringLiteral("bin"));
        // The arguments file is emptied first, so it holds the last call only, and its mere
        // existence tells prompted() that a prompt took place. Each argument ends in a NUL byte,
        // the one byte an argument cannot contain, so spaces, quotes and newlines stay readable as
        // part of it.
        writeScript(dir.filePath(QStringLiteral("bin/pkexec")), QStringLiteral(R"sh(
: > '%1/pkexec.args'
for argument in "$@"; do printf '%s\0' "$argument" >> '%1/pkexec.args'; done
case "$(cat '%1/mode')" in
cancel) exit 126 ;;
deny) exit 127 ;;
fail) echo 'copy failed: disk full' >&2; exit 1 ;;
run) exec "$@" ;;
esac)sh")
                                                                    .arg(dir.path()));
        // The fake directory goes in front of the old PATH, not in its place: the scripts still
        // need tools such as cat.
        qputenv("PATH", (dir.filePath(QStringLiteral("bin")) + QLatin1Char(':') + savedPath).toUtf8());
        setMode("run");
        writeScript(script, QStringLiteral("exit 0"));
    }
    void TearDown() override { qputenv("PATH", savedPath.toUtf8()); }

    void setMode(const QByteArray& mode) { writeText(dir.filePath(QStringLiteral("mode")), mode); }
    // Without build.id a probe is not ready, although the secret and the listener are still there.
    void breakService() { QFile::remove(service.dir.filePath(QStringLiteral("build.id"))); }

    std::optional<QString> ensure(host::InstallLimits limits = {3, 10ms, 10'000ms}) {
        host::TunnelCommands commands(program, endpoint, {});
        host::ServiceInstaller installer(commands, script, dir.filePath(QStringLiteral("app")), limits);
        installer.onProbed = [this](const host::ServiceProbe&) {
            ++probes;
            if (afterProbe)
                afterProbe();
        };
        return installer.ensureInstalledSync();
    }
    bool prompted() const { return QFile::exists(dir.filePath(QStringLiteral("pkexec.args"))); }
};

// A denied prompt and a failed script share this prefix; a cancelled prompt has a text of its own
// without it.
QString failure(const char* reason) {
    return QString::fromLatin1(host::install_text::failedPrefix) + QString::fromLatin1(reason);
}

} // namespace

TEST_F(ServiceInstallerTest, AReadyServiceIsNotInstalledAgain) {
    EXPECT_EQ(ensure(), std::nullopt);
    EXPECT_FALSE(prompted());
    EXPECT_EQ(probes, 1);
}

TEST_F(ServiceInstallerTest, PromptOutcomesBecomeTheirTextsWithoutWaiting) {
    breakService();
    const std::pair<QByteArray, QString> cases[] = {
        {"cancel", QString::fromLatin1(host::install_text::cancelled)},
        {"deny", failure(host::install_text::denied)},
        {"fail", failure("copy failed: disk full")},
    };
    for (const auto& [mode, expected] : cases) {
        SCOPED_TRACE(mode.constData());
        probes = 0;
        setMode(mode);
        EXPECT_EQ(ensure({50, 100ms, 10'000ms}), expected);
        EXPECT_EQ(probes, 1); // the first probe only: no wait after a failed prompt
    }
}

TEST_F(ServiceInstallerTest, TheScriptGetsTheInstallPathAndUserAsTwoUnchangedArguments) {
    breakService();
    // Blanks, both kinds of quotes, a backslash and two command substitutions: a shell that parsed
    // this path once more would change it.
    const QString odd = dir.filePath(QStringLiteral("my app's \"dir\" \\ $(id) `x`"));
    // The argument count is written first, so a path split at its blanks would show up as a number
    // other than 2.
    writeScript(script, QStringLiteral(R"(printf '%s\0' "$#" "$@" > '%1/script.args')").arg(dir.path()));
    host::TunnelCommands commands(program, endpoint, {});
    host::ServiceInstaller installer(commands, script, odd, {1, 1ms, 10'000ms});
    EXPECT_EQ(installer.install(), std::nullopt);

    const QString login = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
    // SkipEmptyParts drops the empty piece after the last NUL.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("pkexec.args"))).split(QChar(0), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("/bin/bash"), script, odd, login}));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("script.args"))).split(QChar(0), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("2"), odd, login}));
}

TEST_F(ServiceInstallerTest, TheWaitEndsWithTheAttemptThatFindsTheServiceReady) {
    breakService();
    // The check's own probe, then the wait's attempts: the service is up after the second attempt.
    afterProbe = [this] {
        // Probe 1 is the check and probes 2 and 3 are the first two attempts. The file appears
        // once probe 3 is over, so probe 4 is the first to find the service ready, and 46 or so of
        // the allowed attempts are never used.
        if (probes == 3)
            writeText(service.dir.filePath(QStringLiteral("build.id")), "build-7\n");
    };
    EXPECT_EQ(ensure({50, 10ms, 10'000ms}), std::nullopt);
    EXPECT_TRUE(prompted());
    EXPECT_EQ(probes, 4);
}

// The faults pile up, and the text names the one that ranks highest. The build id is missing
// throughout, yet a foreign listener outranks it, and so does a closed port; a missing secret in
// turn outranks the closed port.
TEST_F(ServiceInstallerTest, AServiceThatDoesNotComeUpIsClassified) {
    breakService();
    EXPECT_EQ(ensure(), QString::fromLatin1(host::install_text::differentCore)); // listening, other build

    endpoint.trustedOwner = ::getuid() + 1; // the listener is the test user's: someone else's port
    EXPECT_EQ(ensure(), QString::fromLatin1(host::install_text::foreignListener));
    endpoint.trustedOwner = ::getuid();

    service.listener.close();
    EXPECT_EQ(ensure(), QString::fromLatin1(host::install_text::didNotStart));

    QFile::remove(service.dir.filePath(QStringLiteral("control.secret")));
    EXPECT_EQ(ensure(), QString::fromLatin1(host::install_text::secretMissing));
}

TEST_F(ServiceInstallerTest, ABuildWithoutTheScriptCannotInstall) {
    breakService();
    // Only the path given to the installer is cleared; the script from SetUp stays on disk. The
    // refusal comes before any prompt.
    script.clear();
    EXPECT_EQ(ensure(), QString::fromLatin1(host::install_text::missingFromBuild));
    EXPECT_FALSE(prompted());
}
