#include "client_fixture.h"
#include "fake_clock.h"
#include "korvanecore/core_interface/core_process.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <csignal>
#include <unistd.h>

namespace {

using namespace testsupport;

// A shell script standing in for the core program, runnable by its owner only.
bool writeScript(const QString& path, const char* body) {
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly) || script.write(QByteArray("#!/bin/sh\n") + body) < 0)
        return false;
    script.close();
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Options that start `program` in `folder`, everything else as by default.
CoreProcessOptions optionsFor(const QString& program, const QString& folder) {
    CoreProcessOptions options;
    options.executable = program;
    options.workingDir = folder;
    return options;
}

TEST(CoreProcess, CrashHeadline) {
    const QString longLine = QStringLiteral("panic: ") + QString(393, u'x');
    const struct {
        const char* name;
        QString text;
        std::optional<QString> headline;
    } cases[] = {
        {"fatal error wins over an earlier signal line",
         QStringLiteral("SIGSEGV: segmentation violation\nPC=0x1\n  fatal error: out of memory  \n"),
         QStringLiteral("fatal error: out of memory")},
        {"panic", QStringLiteral("goroutine 1\npanic: boom\n"), QStringLiteral("panic: boom")},
        {"signal line", QStringLiteral("x\nSIGABRT: abort\n"), QStringLiteral("SIGABRT: abort")},
        {"lower-case signal is none", QStringLiteral("Sigabrt: abort\n"), std::nullopt},
        {"exception", QStringLiteral("Exception 0xc0000005 0x0\n"), QStringLiteral("Exception 0xc0000005 0x0")},
        {"nothing", QStringLiteral("just a line\n"), std::nullopt},
        {"long headline is cut", longLine, longLine.left(300) + QStringLiteral("…")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CoreProcess::crashHeadline(c.text), c.headline) << c.name;
}

TEST(CoreProcess, StaleCrashFileIsIgnored) {
    auto dir = makeTempDir();
    const QString file = dir.path() + QStringLiteral("/stderrGRPC_NORMAL.log");
    QFile crash(file);
    ASSERT_TRUE(crash.open(QIODevice::WriteOnly));
    crash.write("panic: from an earlier run\n");
    crash.close();
    const QDateTime startedAt = QDateTime::currentDateTime();
    const QStringList tail{QStringLiteral("fatal error: from this run")};

    ASSERT_TRUE(crash.open(QIODevice::ReadWrite));
    ASSERT_TRUE(crash.setFileTime(startedAt.addMSecs(-1500), QFileDevice::FileModificationTime));
    crash.close();
    EXPECT_EQ(CoreProcess::crashReasonOf(file, tail, startedAt), QStringLiteral("fatal error: from this run"));

    ASSERT_TRUE(crash.open(QIODevice::ReadWrite));
    ASSERT_TRUE(crash.setFileTime(startedAt.addMSecs(-500), QFileDevice::FileModificationTime));
    crash.close();
    EXPECT_EQ(CoreProcess::crashReasonOf(file, tail, startedAt), QStringLiteral("panic: from an earlier run"));
}

TEST(CoreProcess, CommandLine) {
    CoreProcessOptions options{QStringLiteral("/b"),
                               QStringLiteral("/w"),
                               QStringLiteral("/t"),
                               QStringLiteral("/x/korvane-core"),
                               QStringLiteral("127.0.0.1:17080"),
                               1,
                               true,
                               QStringLiteral("s")};
    EXPECT_EQ(CoreProcess::arguments(options, 42),
              (QStringList{"core", "--base-dir", "/b", "--working-dir", "/w", "--temp-dir", "/t", "--listen",
                           "127.0.0.1:17080", "--mode", "1", "--owner-pid", "42", "--debug", "--port-fallback"}));
    EXPECT_EQ(CoreProcess::stderrFileFor(QStringLiteral("/w"), 1), QStringLiteral("/w/data/stderrGRPC_NORMAL.log"));
    EXPECT_EQ(CoreProcess::stderrFileFor(QStringLiteral("/w"), 77), QStringLiteral("/w/data/stderr77.log"));
}

TEST(CoreProcess, SecretIsHundredCharactersOfTheAlphabet) {
    const QString first = CoreInterfaceDesktop::generateRandomPassword();
    EXPECT_EQ(first.size(), 100);
    for (const QChar c : first)
        EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'));
    EXPECT_NE(first, CoreInterfaceDesktop::generateRandomPassword());
}

// A missing program used to report the failed change into its folder ("chdir: No such file or directory").
TEST(CoreProcess, AMissingProgramIsSaidToBeNotFound) {
    auto dir = makeTempDir();
    testsupport::FakeClock clock;
    const CoreProcessOptions options = optionsFor(dir.path() + QStringLiteral("/missing/korvane-core"), dir.path());
    auto probe = testsupport::probe(CoreProcess::start(options, clock));
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    ASSERT_TRUE(probe->exception);
    try {
        std::rethrow_exception(probe->exception);
    } catch (const CoreProcessException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("the core program was not found: ") + options.executable);
    }
}

// A core that ignores SIGTERM and started a child of its own: ending the core ends the child too (the core runs
// in its own process group and the group is ended).
TEST(CoreProcess, EndingTheCoreEndsWhatItStarted) {
    auto dir = makeTempDir();
    const QString childPidFile = dir.path() + QStringLiteral("/child.pid");
    const QString program = dir.path() + QStringLiteral("/stubborn-core");
    ASSERT_TRUE(writeScript(program, "trap '' TERM\n"
                                     "sleep 300 &\n"
                                     "echo $! > \"$CHILD_PID_FILE\"\n"
                                     "echo 'KORVANE_CORE_ERROR refusing to start'\n"
                                     "while :; do sleep 1; done\n"));
    ScopedEnvironment childFile("CHILD_PID_FILE", childPidFile.toUtf8());
    testsupport::FakeClock clock;
    const CoreProcessOptions options = optionsFor(program, dir.path());
    {
        auto probe = testsupport::probe(CoreProcess::start(options, clock));
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        ASSERT_TRUE(probe->exception);
    }
    QFile pidFile(childPidFile);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t child = static_cast<pid_t>(pidFile.readAll().trimmed().toLongLong());
    ASSERT_GT(child, 0);
    // SIGTERM reaches the child at once; the core itself is killed 5 s later.
    EXPECT_TRUE(testsupport::waitUntil([&] { return ::kill(child, 0) != 0; }));
}

// A core that never says it is ready, given up by its owner: the start fails at once, not at the readiness limit,
// and the core is ended with it.
TEST(CoreProcess, AnAbandonedStartEndsTheSilentCoreAtOnce) {
    auto dir = makeTempDir();
    const QString pidFile = dir.path() + QStringLiteral("/core.pid");
    const QString program = dir.path() + QStringLiteral("/silent-core");
    ASSERT_TRUE(writeScript(program, "echo $$ > \"$CORE_PID_FILE\"\n"
                                     "while :; do sleep 1; done\n"));
    ScopedEnvironment coreFile("CORE_PID_FILE", pidFile.toUtf8());
    testsupport::FakeClock clock;
    const CoreProcessOptions options = optionsFor(program, dir.path());
    auto starts = std::make_shared<CoreStarts>();
    auto probe = testsupport::probe(CoreProcess::start(options, clock, {}, starts));
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile(pidFile).size() > 0; }));
    EXPECT_FALSE(probe->done);

    starts->abandon();
    ASSERT_TRUE(probe->done);
    ASSERT_TRUE(probe->exception);
    EXPECT_THROW(std::rethrow_exception(probe->exception), CoreStartAbandoned);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t core = static_cast<pid_t>(file.readAll().trimmed().toLongLong());
    ASSERT_GT(core, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return ::kill(core, 0) != 0; }));
    starts->abandon(); // nothing waits any more
}

TEST(CoreProcess, ExitBeforeReadyGivesTheHeadline) {
    ScopedEnvironment faults("KORVANE_STANDIN_FAULTS", "panic");
    DesktopCore desktop;
    EXPECT_EQ(desktop.setup(), QStringLiteral("The core failed to start: the core exited (2) before it was ready: "
                                              "panic: stand-in fault: crashed before it was ready"));
    EXPECT_FALSE(desktop.core->currentProcess());
}

// Whether a process of ours is still alive or unreaped.
bool hasChildProcesses() {
    const QString parent = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its closing parenthesis.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == parent.toLatin1())
            return true;
    }
    return false;
}

TEST(CoreProcess, AFailedStartStartsNoFurtherCoreAndSaysWhy) {
    ScopedEnvironment faults("KORVANE_STANDIN_FAULTS", "in-use=5");
    DesktopCore desktop;
    const QString result = desktop.setup();
    EXPECT_TRUE(result.startsWith(QStringLiteral("The core failed to start: ")) && result.contains("already in use"))
        << result.toStdString();
    EXPECT_EQ(fileBytes(desktop.path(QStringLiteral("work/data/standin-in-use.count"))).trimmed(), "1");
    // The refused core's process object goes once its exit has been seen: wait for that, so the leak check at the
    // end of the run finds nothing of it when this test runs last.
    EXPECT_TRUE(waitUntil([] { return !hasChildProcesses(); }));
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A port held by someone else (another user's core): the core serves on a free one and the client follows it.
TEST(CoreProcess, ATakenPortIsLeftForAFreeOneTheClientFollows) {
    DesktopCore desktop;
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, desktop.port));
    ASSERT_EQ(desktop.setup(), QString());
    const auto served = desktop.core->servedPort();
    EXPECT_NE(served, occupant.serverPort());
    EXPECT_EQ(desktop.core->currentProcess()->port(), served);
    EXPECT_TRUE(desktop.core->channel()); // the hello on the served port worked
}

TEST(CoreProcess, ShutdownKillsACoreThatIgnoresItsInput) {
    ScopedEnvironment faults("KORVANE_STANDIN_FAULTS", "ignore-stdin");
    auto limits = shortLimits();
    limits.stopGrace = 300ms;
    DesktopCore desktop(limits);
    ASSERT_EQ(desktop.setup(), QString());
    const auto process = desktop.core->currentProcess();
    int restartedOrExited = 0;
    auto crashes = desktop.core->coreCrashes().listen([&](const platform::Unit&) { ++restartedOrExited; });
    await(desktop.core->shutdown());
    EXPECT_TRUE(process->hasExited());
    EXPECT_EQ(process->exitCode(), -SIGKILL);
    EXPECT_FALSE(desktop.core->currentProcess());
    // A real pause: no restart is an absence, which only time can show.
    QTest::qWait(200);
    EXPECT_EQ(restartedOrExited, 0);
    EXPECT_FALSE(desktop.core->currentProcess());
}

} // namespace
