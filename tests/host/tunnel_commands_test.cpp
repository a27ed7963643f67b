/*
 * Tests the layer that runs the host program as a child process and judges the installed service.
 * Small shell scripts play the program, so each exit code, signal, hang or flood of output can be
 * matched with the text the caller gets. The later tests leave the child aside: they check how a
 * probe combines secret, port owner and build ids, which secret files are accepted, and how the
 * owner of a listening port is found, first from fixed socket tables and then on the running
 * system.
 */
#include "host_test_support.h"
#include "tunnel_service/loopback_port.h"
#include "tunnel_service/service_files.h"
#include "tunnel_service/tunnel_commands.h"
#include "vpn/vpn_channel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <QRegularExpression>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using hosttest::writeScript;

namespace {

// Short enough that the hanging cases finish quickly. Connect has a longer limit than the other
// commands, and terminateGrace is the extra time for a child that ignores the termination.
host::TunnelCommandLimits shortLimits() {
    return {.connect = 1500ms, .other = 800ms, .terminateGrace = 300ms, .buildId = 800ms};
}

// One row: the shell script that plays the program, the words passed to it, and the text expected
// back, where nullopt means success.
struct ProgramCase {
    const char* name;
    const char* body;
    QStringList words;
    std::optional<QString> expected;
};

class TunnelCommandsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("quillmarsh"));
    // No test of this fixture calls probe(), so nothing has to listen on this port.
    host::ServiceEndpoint endpoint{dir.path(), 1, ::getuid()};

    // Overwrites the one program file, so an object made earlier would run the new body too.
    host::TunnelCommands commandsRunning(const QString& body) {
        writeScript(program, body);
        return host::TunnelCommands(program, endpoint, shortLimits());
    }
};

} // namespace

TEST_F(TunnelCommandsTest, ChildOutcomesBecomeTheTextsOfTheCommand) {
    // The same ending means different things by command: a signal or a timeout is an error for
    // connect but success for disconnect, and without any words a signal counts as cancelled.
    // Error output becomes the text only after trimming and only if it is valid UTF-8 with
    // something left in it; otherwise the general failure text is used.
    const ProgramCase cases[] = {
        {"success", "exit 0", {"connect", "/x"}, std::nullopt},
        {"reason framed by blank lines", R"(printf '\n\n  no route to the service \n\n' >&2; exit 1)",
         {"connect", "/x"}, QStringLiteral("no route to the service")},
        {"only blank lines", R"(printf '\n \n' >&2; exit 1)", {"connect", "/x"},
         QString::fromLatin1(host::tunnel_text::failed)},
        {"error output that is not UTF-8", R"(printf '\xff\xfe' >&2; exit 3)", {"disconnect"},
         QString::fromLatin1(host::tunnel_text::failed)},
        {"connect ended by a signal", "kill -TERM $$", {"connect", "/x"},
         QString::fromLatin1(host::tunnel_text::cancelled)},
        {"disconnect ended by a signal", "kill -TERM $$", {"disconnect"}, std::nullopt},
        {"no words ended by a signal", "kill -TERM $$", {}, QString::fromLatin1(host::tunnel_text::cancelled)},
        {"hanging connect", "sleep 30", {"connect", "/x"}, QString::fromLatin1(host::tunnel_text::timedOut)},
        {"hanging disconnect", "sleep 30", {"disconnect"}, std::nullopt},
        {"connect that ignores the termination", "trap '' TERM; while :; do sleep 0.05; done", {"connect", "/x"},
         QString::fromLatin1(host::tunnel_text::timedOut)},
    };
    for (const ProgramCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto commands = commandsRunning(QString::fromLatin1(testCase.body));
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(commands.runTunnelCommand(testCase.words), testCase.expected);
        EXPECT_LT(timer.elapsed(), 1500 + 300 + 4000); // limit, grace and slack for a loaded machine: no wait is unbounded
    }
}

TEST_F(TunnelCommandsTest, AFloodOfOutputNeitherBlocksTheChildNorGrowsWithoutBound) {
    // 1 MiB on each stream: a child whose pipes are only read after it ends would block on a full pipe.
    auto commands = commandsRunning(
        "head -c 1048576 /dev/zero | tr '\\0' o; head -c 1048576 /dev/zero | tr '\\0' e >&2; exit 1");
    const auto result = commands.runTunnelCommand({QStringLiteral("connect"), QStringLiteral("/x")});
    ASSERT_TRUE(result);
    // A timeout here would mean that the child was stuck on a full pipe instead of reaching its
    // exit 1.
    EXPECT_NE(*result, QString::fromLatin1(host::tunnel_text::timedOut));
    EXPECT_TRUE(result->startsWith(QStringLiteral("eeee")));
    // The child fails, so its error output becomes the result and its length shows the cap: at
    // most 65536 characters of the 1048576 written.
    EXPECT_LE(result->size(), 64 * 1024);
}

TEST_F(TunnelCommandsTest, TheRequestFileIsPrivateWhileTheConnectRunsAndGoneAfterwards) {
    // The request file exists only while the child runs, so the script itself has to note its mode
    // and path and keep a copy. If the words are not as expected it exits with 9, which makes the
    // connect below fail.
    const QString seen = dir.filePath(QStringLiteral("seen"));
    auto commands = commandsRunning(QStringLiteral(R"([ "$1" = --tunnel ] && [ "$2" = connect ] || exit 9
stat -c %a "$3" > '%1.mode'
printf '%s' "$3" > '%1.path'
cp "$3" '%1.json')")
                                        .arg(seen));
    // The memory limit switch is passed as text on purpose, and the resource as raw bytes, to see
    // what each becomes in the JSON request.
    const auto arguments = host::StartArguments::parse(platform::EncodableMap{
        {QStringLiteral("configContent"), QStringLiteral("{\"outbounds\":[]}")},
        {QStringLiteral("settingsJSON"), QString()},
        {QStringLiteral("disableMemoryLimit"), QStringLiteral("true")},
        {QStringLiteral("resources"), platform::EncodableMap{{QStringLiteral("geo.db"), QByteArray("\x01\x02", 2)}}},
    });
    ASSERT_TRUE(arguments);
    EXPECT_EQ(commands.connect(*arguments), std::nullopt);

    EXPECT_EQ(hosttest::readAll(seen + QStringLiteral(".mode")).trimmed(), QStringLiteral("600"));
    const QString path = hosttest::readAll(seen + QStringLiteral(".path"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    EXPECT_TRUE(QFileInfo(path).fileName().contains(QRegularExpression(
        QStringLiteral("^korvane-tunnel-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json$"))));
    const QJsonObject request = QJsonDocument::fromJson(hosttest::readAll(seen + QStringLiteral(".json")).toUtf8()).object();
    EXPECT_EQ(request.value(QStringLiteral("configContent")).toString(), QStringLiteral("{\"outbounds\":[]}"));
    EXPECT_EQ(request.value(QStringLiteral("configName")).toString(), QStringLiteral("Korvane"));
    EXPECT_EQ(request.value(QStringLiteral("settingsJSON")).toString(), QString());
    // The text "true" is not a boolean, so the request says false. Comparing with a JSON false
    // instead of calling toBool() matters, as toBool() would also give false for a key that is
    // absent.
    EXPECT_EQ(request.value(QStringLiteral("disableMemoryLimit")), QJsonValue(false));
    // Bytes travel as Base64: 01 02 splits into the six-bit groups 0, 16 and 8, which are the
    // letters A, Q and I, and one = fills up the group of four.
    EXPECT_EQ(request.value(QStringLiteral("resources")).toObject().value(QStringLiteral("geo.db")).toString(),
              QStringLiteral("AQI="));
    // The owner is the process that asked for the tunnel, here the test itself, and not the child
    // that reads the file.
    EXPECT_EQ(request.value(QStringLiteral("ownerPid")).toInteger(), ::getpid());
}

TEST_F(TunnelCommandsTest, AStopEndsTheRunningConnectAtOnce) {
    auto commands = commandsRunning(QStringLiteral("sleep 30"));
    // runTunnelCommand blocks its caller, so the stop must come from a second thread. The 200 ms
    // let the child start first and are still well below the connect limit of 1500 ms.
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        commands.terminateActive();
    });
    // Cancelled, not timed out: the stop ended the child before its limit.
    EXPECT_EQ(commands.runTunnelCommand({QStringLiteral("connect"), QStringLiteral("/x")}),
              QString::fromLatin1(host::tunnel_text::cancelled));
    stopper.join();
}

// A missing program is reported even for disconnect, which otherwise turns signals and timeouts
// into success.
TEST_F(TunnelCommandsTest, WithoutTheProgramNothingRuns) {
    host::TunnelCommands commands(dir.filePath(QStringLiteral("absent")), endpoint, shortLimits());
    EXPECT_EQ(commands.runTunnelCommand({QStringLiteral("disconnect")}),
              QString::fromLatin1(host::tunnel_text::executableMissing));
    EXPECT_EQ(commands.shippedCoreBuildId(), std::nullopt);
}

TEST_F(TunnelCommandsTest, TheShippedBuildIdIsAskedOnceAndUnsetOrSilenceCountsAsNone) {
    // Each body gets a new object, since an object remembers the id it has found. An id printed
    // before a failing exit does not count, and the sleep runs into the 800 ms limit.
    for (const char* body : {"echo unset", "exit 0", "echo build-7; exit 2", "sleep 30", R"(printf '\xff')"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(commandsRunning(QString::fromLatin1(body)).shippedCoreBuildId(), std::nullopt);
    }
    // The script adds one line per run, so a single x after two questions shows that the second
    // answer came from memory. The blanks around the id are trimmed.
    const QString calls = dir.filePath(QStringLiteral("calls"));
    auto commands = commandsRunning(QStringLiteral("echo x >> '%1'; printf '  build-7 \\n'").arg(calls));
    EXPECT_EQ(commands.shippedCoreBuildId(), QStringLiteral("build-7"));
    EXPECT_EQ(commands.shippedCoreBuildId(), QStringLiteral("build-7"));
    EXPECT_EQ(hosttest::readAll(calls), QStringLiteral("x\n"));
}

TEST(ServiceProbe, ReadyOnlyWithSecretTrustedListenerAndEqualBuildIds) {
    hosttest::FakeService service;
    QTemporaryDir dir;
    const QString program = writeScript(dir.filePath(QStringLiteral("quillmarsh")), QStringLiteral("echo build-7"));
    // This endpoint matches the fake service in all respects; every block below spoils one
    // condition and expects the probe not to be ready.
    host::ServiceEndpoint endpoint{service.dataDir(), service.port(), ::getuid()};
    {
        host::TunnelCommands commands(program, endpoint, shortLimits());
        const host::ServiceProbe probe = commands.probe();
        EXPECT_TRUE(probe.ready);
        EXPECT_EQ(probe.secret, QString(44, QLatin1Char('s')));
        EXPECT_EQ(probe.listener, host::PortListener::trusted);
    }
    {
        // The port is held by someone other than the service's owner.
        host::ServiceEndpoint rootOwned = endpoint;
        rootOwned.trustedOwner = ::getuid() + 1;
        const host::ServiceProbe probe = host::TunnelCommands(program, rootOwned, shortLimits()).probe();
        EXPECT_FALSE(probe.ready);
        EXPECT_EQ(probe.listener, host::PortListener::foreign);
    }
    {
        hosttest::writeText(service.dir.filePath(QStringLiteral("build.id")), "build-6\n");
        EXPECT_FALSE(host::TunnelCommands(program, endpoint, shortLimits()).probe().ready);
        // Puts the matching id back, so the next blocks fail for their own reason alone. It is
        // written without a newline, which makes no difference.
        hosttest::writeText(service.dir.filePath(QStringLiteral("build.id")), "build-7");
    }
    {
        // The file has 33 bytes but only 31 characters once trimmed, one short of the 32 that the
        // ServiceFiles test below sees accepted. Length is therefore judged after trimming, and a
        // secret that is too short is reported as none.
        hosttest::writeText(service.dir.filePath(QStringLiteral("control.secret")), QByteArray(31, 's') + "\n\n");
        const host::ServiceProbe probe = host::TunnelCommands(program, endpoint, shortLimits()).probe();
        EXPECT_FALSE(probe.ready);
        EXPECT_EQ(probe.secret, std::nullopt);
    }
    {
        // Forty characters are enough again, so the closed listener is all that is wrong here.
        hosttest::writeText(service.dir.filePath(QStringLiteral("control.secret")), QByteArray(40, 's'));
        service.listener.close();
        EXPECT_FALSE(host::TunnelCommands(program, endpoint, shortLimits()).probe().ready);
    }
}

TEST(ServiceFiles, OnlySmallRegularUtf8FilesAreRead) {
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("control.secret"));
    // Exactly 32 characters remain after the blanks and line ends around them are trimmed.
    hosttest::writeText(secret, "\n  " + QByteArray(32, 'k') + " \r\n");
    EXPECT_EQ(host::readControlSecret(secret), QString(32, QLatin1Char('k')));

    // The link leads to the very file accepted just above, so it is refused for being a link and
    // not for its content.
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(secret, link));
    EXPECT_FALSE(host::readControlSecret(link));
    // 0xFF never occurs in UTF-8, so this file fails on its encoding although it is long enough.
    hosttest::writeText(dir.filePath(QStringLiteral("binary")), QByteArray(40, '\xff'));
    EXPECT_FALSE(host::readControlSecret(dir.filePath(QStringLiteral("binary"))));
    hosttest::writeText(dir.filePath(QStringLiteral("big")), QByteArray(5000, 'k'));
    EXPECT_FALSE(host::readControlSecret(dir.filePath(QStringLiteral("big"))));
    EXPECT_FALSE(host::readControlSecret(dir.path()));
    EXPECT_FALSE(host::readControlSecret(dir.filePath(QStringLiteral("missing"))));
    // Opening a FIFO for reading normally waits for a writer, and there is none here: a reader
    // that did not guard against this would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
    EXPECT_FALSE(host::readControlSecret(dir.filePath(QStringLiteral("fifo")))); // and does not block
}

TEST(LoopbackPort, ListenersThatWouldTakeALoopbackConnectionAreFound) {
    // 127.0.0.1:18020 (uid 0), 0.0.0.0:18020 (uid 1000), 127.0.0.1:18021, an established 127.0.0.1:18020.
    const QByteArray ipv4 =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:4664 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 00000000:4664 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
        "   2: 0100007F:4665 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 3 1\n"
        "   3: 0100007F:4664 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1002        0 4 1\n"
        "   4: 0101A8C0:4664 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1003        0 5 1\n"
        "garbage\n";
    // Ports are hexadecimal, 4664 being 18020, and the address bytes are reversed, so 0100007F is
    // 127.0.0.1. State 0A is a listening socket and 01 an established one. Rows 0 and 1 therefore
    // count; row 2 has another port, row 3 does not listen, row 4 is bound to a different address,
    // and the garbage line is skipped.
    EXPECT_EQ(host::loopbackListenerOwners(ipv4, 18020, false), (std::vector<uid_t>{0, 1000}));
    // [::]:18020 (uid 1004), [::ffff:127.0.0.1]:18020 (uid 1005), [::1]:18020 (uid 1006, IPv6 only).
    const QByteArray ipv6 =
        "  sl  local_address                         remote_address                        st ...\n"
        "   0: 00000000000000000000000000000000:4664 00000000000000000000000000000000:0000 0A 0:0 0:0 0 1004 0 1\n"
        "   1: 0000000000000000FFFF00000100007F:4664 00000000000000000000000000000000:0000 0A 0:0 0:0 0 1005 0 1\n"
        "   2: 00000000000000000000000001000000:4664 00000000000000000000000000000000:0000 0A 0:0 0:0 0 1006 0 1\n";
    EXPECT_EQ(host::loopbackListenerOwners(ipv6, 18020, true), (std::vector<uid_t>{1004, 1005}));
}

TEST(LoopbackPort, TheRunningSystemShowsWhoseListenerHoldsAPort) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    EXPECT_EQ(host::loopbackPortListener(server.serverPort(), ::getuid()), host::PortListener::trusted);
    EXPECT_EQ(host::loopbackPortListener(server.serverPort(), ::getuid() + 1), host::PortListener::foreign);
    EXPECT_TRUE(host::loopbackPortAccepts(server.serverPort()));
    // Saved before close(), because a closed QTcpServer reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    EXPECT_EQ(host::loopbackPortListener(port, ::getuid()), host::PortListener::none);
    EXPECT_FALSE(host::loopbackPortAccepts(port));
}
