#include "app_links_host.h"
#include "link_filter.h"
#include "link_registration.h"
#include "single_instance.h"

#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"

#include "private_home.h"
#include "temp_dir.h"
#include "wait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QStandardPaths>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(LinkFilter, passesLinksOfTheClientsSchemesOnly) {
    const QString longTail(host::maxLinkBytes, QLatin1Char('a'));
    const struct {
        QString arg;
        host::LinkRejection expected;
    } cases[] = {
        {QStringLiteral("quillmarsh://import/https://sub.example.org/s"), host::LinkRejection::none},
        {QStringLiteral("korvane://import/https%3A%2F%2Fsub.example.org?x=1&y=2#Home"), host::LinkRejection::none},
        {QStringLiteral("v2ray://install-config?url=https://s.example.org"), host::LinkRejection::none},
        {QStringLiteral("v2rayn://x"), host::LinkRejection::none},
        {QStringLiteral("v2rayng://x"), host::LinkRejection::none},
        {QStringLiteral("clash://install-config?url=https://s.example.org"), host::LinkRejection::none},
        {QStringLiteral("clashmeta://x"), host::LinkRejection::none},
        {QStringLiteral("sing-box://import-remote-profile?url=x"), host::LinkRejection::none},
        {QStringLiteral("KORVANE://import/x"), host::LinkRejection::none},
        {QStringLiteral("https://sub.example.org/s"), host::LinkRejection::otherScheme},
        {QStringLiteral("file:///etc/passwd"), host::LinkRejection::otherScheme},
        {QStringLiteral("tunnel"), host::LinkRejection::notALink},
        {QStringLiteral("korvane://bad host/"), host::LinkRejection::notALink},
        // No "//": the rest names no location.
        {QStringLiteral("korvane:settings"), host::LinkRejection::notALink},
        {QStringLiteral("korvane:/settings"), host::LinkRejection::notALink},
        {QStringLiteral("sing-box:import-remote-profile?url=x"), host::LinkRejection::notALink},
        {QStringLiteral("korvane:///settings"), host::LinkRejection::none},
        {QString(), host::LinkRejection::notALink},
        {QStringLiteral("korvane://import/") + longTail, host::LinkRejection::tooLong},
        {QStringLiteral("korvane://import/") + longTail.left(host::maxLinkBytes - 17), host::LinkRejection::none},
        // Under 64 Ki characters but over 64 KiB of UTF-8.
        {QStringLiteral("korvane://import/") + QString(40000, QChar(0x00E9)), host::LinkRejection::tooLong},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::checkLink(c.arg), c.expected) << c.arg.left(60).toStdString();
    // The log line never carries the argument.
    EXPECT_EQ(host::describeRejection(host::LinkRejection::otherScheme, 25),
              QStringLiteral("dropped a link argument of 25 bytes: not a scheme of the client"));
}

TEST(LinkRegistration, quotesTheExecArgument) {
    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"/usr/bin/quillmarsh", "/usr/bin/quillmarsh"},
        {"/opt/my apps/quillmarsh", "\"/opt/my apps/quillmarsh\""},
        {"/opt/100%/quillmarsh", "/opt/100%%/quillmarsh"},
        {"/opt/a$b/q", "\"/opt/a\\\\$b/q\""},
        {"/opt/a\\b/q", "\"/opt/a\\\\\\\\b/q\""},
        {"/opt/\"x\"/q", "\"/opt/\\\\\"x\\\\\"/q\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::quoteExecArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.quoted)) << c.argument;
}

TEST(LinkRegistration, writesADesktopEntryForEverySchemeIntoTheFolder) {
    auto dir = testsupport::makeTempDir();
    const QString applications = dir.filePath(QStringLiteral("applications"));
    EXPECT_EQ(host::registerLinks(QStringLiteral("/opt/quill marsh/quillmarsh"), applications), 0);
    QFile file(QDir(applications).filePath(QStringLiteral("quillmarsh.desktop")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/quill marsh/quillmarsh\" %u\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral(
        "\nMimeType=x-scheme-handler/quillmarsh;x-scheme-handler/korvane;x-scheme-handler/v2ray;"
        "x-scheme-handler/v2rayn;x-scheme-handler/v2rayng;x-scheme-handler/clash;x-scheme-handler/clashmeta;"
        "x-scheme-handler/sing-box;\n")));
    EXPECT_FALSE(entry.contains(QLatin1Char('@')));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=quillmarsh\n")));

    // The icon the entry names, in the icon theme folder beside the applications folder.
    QFile icon(dir.filePath(QStringLiteral("icons/hicolor/scalable/apps/quillmarsh.svg")));
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    EXPECT_TRUE(icon.readAll().startsWith("<svg"));

    // The desktop's own checker accepts the entry, where it is installed.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validator, {file.fileName()});
    ASSERT_TRUE(check.waitForFinished(10000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

// At start: the entry and icon are written into the XDG data folder when missing or pointing elsewhere, and left
// alone (not even rewritten) when current.
TEST(LinkRegistration, startUpRegistersOnceAndMendsAnEntryOfAnotherProgram) {
    testsupport::PrivateHome home;
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    ASSERT_TRUE(applications.startsWith(home.path())) << applications.toStdString();
    const QString entryPath = QDir(applications).filePath(QStringLiteral("quillmarsh.desktop"));
    const QString iconPath = host::iconPathFor(applications);
    const QString program = QStringLiteral("/opt/quillmarsh/bin/quillmarsh");

    EXPECT_EQ(host::ensureLinksRegistered(program), host::LinkRegistration::written);
    QFile entry(entryPath);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(entry.readAll()), host::desktopEntry(program));
    entry.close();
    ASSERT_TRUE(QFile::exists(iconPath));
    const QDateTime written = QFileInfo(entryPath).lastModified();

    // Current: nothing is written again.
    EXPECT_EQ(host::ensureLinksRegistered(program), host::LinkRegistration::current);
    EXPECT_EQ(QFileInfo(entryPath).lastModified(), written);

    // An entry of another build, or a lost icon: mended.
    EXPECT_EQ(host::ensureLinksRegistered(QStringLiteral("/home/me/other/quillmarsh")),
              host::LinkRegistration::written);
    EXPECT_EQ(host::ensureLinksRegistered(program), host::LinkRegistration::written);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Exec=/opt/quillmarsh/bin/quillmarsh %u"));
    entry.close();
    ASSERT_TRUE(QFile::remove(iconPath));
    EXPECT_EQ(host::ensureLinksRegistered(program), host::LinkRegistration::written);
    EXPECT_TRUE(QFile::exists(iconPath));
    EXPECT_EQ(host::ensureLinksRegistered(program), host::LinkRegistration::current);
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir temp = testsupport::makeTempDir();
    QString directory = temp.filePath(QStringLiteral("quillmarsh"));
    QStringList heard;

    // Starts the first instance, keeping what it hears in heard.
    void listen(host::SingleInstance& first) {
        QObject::connect(&first, &host::SingleInstance::argumentReceived, [this](const QString& arg) { heard.append(arg); });
        ASSERT_EQ(first.start({}), host::SingleInstance::Role::primary);
    }
};

TEST_F(SingleInstanceTest, aSecondLaunchForwardsItsArgumentsToTheFirst) {
    host::SingleInstance first(directory);
    QStringList received;
    QObject::connect(&first, &host::SingleInstance::argumentReceived, [&](const QString& arg) { received.append(arg); });
    ASSERT_EQ(first.start({}), host::SingleInstance::Role::primary);

    // Only this user may enter the folder.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(directory).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const QString link = QStringLiteral("korvane://import/https%3A%2F%2Fsub.example.org%2Fs#Home");
    host::SingleInstance second(directory);
    EXPECT_EQ(second.start({link, QStringLiteral("words")}), host::SingleInstance::Role::forwarded);
    ASSERT_TRUE(testsupport::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QStringList{link, QStringLiteral("words")}));
}

TEST_F(SingleInstanceTest, anOversizedFrameIsSkippedAndTheNextOneArrives) {
    host::SingleInstance first(directory);
    QStringList received;
    QObject::connect(&first, &host::SingleInstance::argumentReceived, [&](const QString& arg) { received.append(arg); });
    ASSERT_EQ(first.start({}), host::SingleInstance::Role::primary);

    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    const auto frame = [&](const QByteArray& bytes) {
        char header[4];
        qToBigEndian<quint32>(static_cast<quint32>(bytes.size()), header);
        socket.write(header, 4);
        socket.write(bytes);
    };
    frame(QByteArray(host::maxLinkBytes + 1, 'x'));
    frame(QByteArrayLiteral("clash://install-config?url=x"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("clash://install-config?url=x")});
}

TEST_F(SingleInstanceTest, aFolderOthersMayEnterIsNotUsed) {
    ASSERT_TRUE(QDir().mkpath(directory));
    ASSERT_EQ(::chmod(QFile::encodeName(directory).constData(), 0755), 0);
    host::SingleInstance instance(directory);
    EXPECT_EQ(instance.start({}), host::SingleInstance::Role::alone);
    EXPECT_FALSE(QFile::exists(instance.socketPath()));
}

TEST_F(SingleInstanceTest, forwardedLinksReachAppsLinkChannel) {
    platform::InProcessMessengerPair messengers;
    host::AppLinksHost appLinks(messengers.hostEnd());
    host::SingleInstance first(directory);
    QObject::connect(&first, &host::SingleInstance::argumentReceived, &appLinks, &host::AppLinksHost::offer);
    ASSERT_EQ(first.start({}), host::SingleInstance::Role::primary);

    // The first launch's own link waits until App listens.
    const QString own = QStringLiteral("korvane://import/first");
    appLinks.offer(own);
    appLinks.offer(QStringLiteral("https://not.ours/"));
    EXPECT_EQ(appLinks.waiting(), QStringList{own});

    QStringList app;
    const auto listening = platform::EventChannel(messengers.appEnd(), host::AppLinksHost::channelName)
                               .receiveBroadcastStream()
                               .listen([&](const platform::EncodableValue& event) { app.append(event.toString()); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.size() == 1; }));

    const QString forwarded = QStringLiteral("sing-box://import-remote-profile?url=https%3A%2F%2Fs.example.org");
    host::SingleInstance second(directory);
    ASSERT_EQ(second.start({QStringLiteral("/etc/passwd"), forwarded}), host::SingleInstance::Role::forwarded);
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.size() == 2; }));
    EXPECT_EQ(app, (QStringList{own, forwarded}));
}

void writeFrame(QLocalSocket& socket, const QByteArray& bytes) {
    char header[4];
    qToBigEndian<quint32>(static_cast<quint32>(bytes.size()), header);
    socket.write(header, 4);
    socket.write(bytes);
}

TEST_F(SingleInstanceTest, EmptyFramesArePassedOnAndFramesThatAreNotUtf8Dropped) {
    host::SingleInstance first(directory);
    listen(first);
    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    writeFrame(socket, QByteArrayLiteral("clash://a"));
    writeFrame(socket, QByteArray("korvane://\xff\xfe", 12));
    // Ends inside a two-byte and inside a four-byte sequence.
    writeFrame(socket, QByteArray("korvane://\xc3", 11));
    writeFrame(socket, QByteArray("korvane://\xf0\x9f\x98", 13));
    // A leading byte-order mark is taken off; a second one is no longer a mark.
    writeFrame(socket, QByteArrayLiteral("\xEF\xBB\xBF" "clash://b"));
    writeFrame(socket, QByteArrayLiteral("\xEF\xBB\xBF\xEF\xBB\xBF" "clash://c"));
    writeFrame(socket, QByteArray());
    socket.flush();
    ASSERT_TRUE(testsupport::waitUntil([&] { return heard.size() == 3; }));
    testsupport::drainEvents(); // the empty frame was the last: nothing else is on its way
    EXPECT_EQ(heard, (QStringList{QStringLiteral("clash://a"), QStringLiteral("clash://b"), QString()}));
}

// A launch whose connection came at the very end of its wait (here: a wait of nothing) is reported forwarded, so
// its link must arrive: the write has a budget of its own.
TEST_F(SingleInstanceTest, ALaunchConnectedAtTheEndOfItsWaitStillDeliversItsLink) {
    host::SingleInstance first(directory);
    listen(first);
    const QString link = QStringLiteral("korvane://import/last-moment");
    EXPECT_EQ(host::SingleInstance::forward(first.socketPath(), {link}, std::chrono::milliseconds(0)),
              host::SingleInstance::Forwarding::forwarded);
    EXPECT_TRUE(testsupport::waitUntil([&] { return heard.contains(link); }));
}

TEST_F(SingleInstanceTest, AConnectionThatTricklesIsCutAtItsDeadline) {
    host::SingleInstance first(directory);
    first.setLimits({.maxConnections = 16, .connectionDeadline = std::chrono::milliseconds(600)});
    ASSERT_EQ(first.start({}), host::SingleInstance::Role::primary);
    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // One byte well inside the idle limit, again and again.
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] { socket.write("x", 1); });
    drip.start(100);
    QElapsedTimer open;
    open.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_LT(open.elapsed(), 3000);
}

// A running instance stalls (its thread busy) while 40 launches forward a link each: every link that was reported
// forwarded arrives, although only 16 connections are open at once.
TEST_F(SingleInstanceTest, ABurstOfLaunchesAgainstAStalledInstanceLosesNoLink) {
    host::SingleInstance first(directory);
    listen(first);
    const QString path = first.socketPath();
    constexpr int launches = 40;
    std::vector<host::SingleInstance::Forwarding> outcomes(launches, host::SingleInstance::Forwarding::busy);
    std::vector<std::thread> threads;
    for (int i = 0; i < launches; ++i)
        threads.emplace_back([&, i] {
            outcomes[static_cast<std::size_t>(i)] =
                host::SingleInstance::forward(path, {QStringLiteral("korvane://import/%1").arg(i)});
        });
    // The stall: this thread, the instance's, handles no events until every launch is done.
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < launches; ++i)
        EXPECT_EQ(outcomes[static_cast<std::size_t>(i)], host::SingleInstance::Forwarding::forwarded) << i;
    ASSERT_TRUE(testsupport::waitUntil([&] { return heard.size() == launches; }, 10000)) << heard.size();
    QStringList expected;
    for (int i = 0; i < launches; ++i)
        expected << QStringLiteral("korvane://import/%1").arg(i);
    heard.sort();
    expected.sort();
    EXPECT_EQ(heard, expected);
}

// Connects without blocking; -1 once the listener's queue is full.
int connectRaw(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return descriptor;
    ::close(descriptor);
    return -1;
}

// A launch that finds the queue full waits and then gives up: it neither takes the socket over nor runs beside the
// instance, which goes on hearing later launches.
TEST_F(SingleInstanceTest, AFullQueueIsNoReasonToTakeTheSocketOver) {
    host::SingleInstance first(directory);
    first.setLimits({.maxConnections = 16, .connectionDeadline = std::chrono::milliseconds(10000), .backlog = 1});
    listen(first);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(first.socketPath()).constData(), &before), 0);
    std::vector<int> filling;
    for (int descriptor = connectRaw(first.socketPath()); descriptor >= 0 && filling.size() < 64;
         descriptor = connectRaw(first.socketPath()))
        filling.push_back(descriptor);
    ASSERT_LT(filling.size(), 64u);

    host::SingleInstance later(directory);
    EXPECT_EQ(later.start({QStringLiteral("korvane://import/queued")}), host::SingleInstance::Role::busy);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(first.socketPath()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    for (const int descriptor : filling)
        ::close(descriptor);
    // A real pause: the listener sees the closed connections on this thread's event loop while the launch below blocks it.
    QTest::qWait(50);
    host::SingleInstance next(directory);
    EXPECT_EQ(next.start({QStringLiteral("korvane://import/next")}), host::SingleInstance::Role::forwarded);
    EXPECT_TRUE(testsupport::waitUntil([&] { return heard.contains(QStringLiteral("korvane://import/next")); }));
}

// The listener of the flood test, run in a child process of this test program with few descriptors: it reports
// what it hears on its output until the stop file appears.
TEST(SingleInstanceChild, ListensWithFewDescriptors) {
    const QString directory = qEnvironmentVariable("QUILLMARSH_LINK_LISTENER_DIR");
    if (directory.isEmpty())
        GTEST_SKIP() << "runs only as the flood test's child";
    const rlimit limit{64, 64};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    host::SingleInstance listener(directory);
    QObject::connect(&listener, &host::SingleInstance::argumentReceived, [](const QString& arg) {
        std::printf("arg:%s\n", arg.toUtf8().constData());
        std::fflush(stdout);
    });
    ASSERT_EQ(listener.start({}), host::SingleInstance::Role::primary);
    std::printf("listening\n");
    std::fflush(stdout);
    // On the file "exhaust" it takes every descriptor left, on "release" it gives them back.
    const QDir folder(directory);
    std::vector<int> held;
    bool exhausted = false;
    bool released = false;
    testsupport::waitUntil([&] {
        if (!exhausted && QFile::exists(folder.filePath(QStringLiteral("exhaust")))) {
            // The calls the listener makes while accepting fails, once while descriptors are left: the undefined-
            // behaviour sanitizer checks each type the first time it meets it, which takes descriptors.
            qWarning().noquote() << "taking every descriptor left:" << std::strerror(EMFILE);
            QSocketNotifier notifier(QSocketNotifier::Read);
            QSocketNotifier* const warm = &notifier;
            warm->setEnabled(false);
            QTimer timer;
            timer.start(250);
            timer.stop();
            const auto openOne = [] { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); };
            for (int fd = openOne(); fd >= 0; fd = openOne())
                held.push_back(fd);
            exhausted = true;
            std::printf("exhausted\n");
            std::fflush(stdout);
        }
        if (exhausted && !released && QFile::exists(folder.filePath(QStringLiteral("release")))) {
            for (const int fd : held)
                ::close(fd);
            released = true;
            std::printf("released\n");
            std::fflush(stdout);
        }
        return QFile::exists(folder.filePath(QStringLiteral("stop")));
    }, 60000);
}

// The flood tests' listener in a child process; its standard error is kept.
struct ListenerChild {
    QProcess process;
    QByteArray heard;

    explicit ListenerChild(const QString& directory) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLMARSH_LINK_LISTENER_DIR"), directory);
        // The child runs its one test whatever shard this process is.
        for (const char* name : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE"})
            environment.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=SingleInstanceChild.ListensWithFewDescriptors")});
    }
    testing::AssertionResult hears(const QByteArray& text) {
        return testsupport::waitUntil([&] {
            heard += process.readAllStandardOutput();
            return heard.contains(text);
        }, 20000);
    }
};

void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Out of descriptors, the listener retries every 250 ms: the spell is logged once, with its own error, and its end
// once more.
TEST_F(SingleInstanceTest, ASpellOfFailedAcceptsIsLoggedOnceWithItsError) {
    ListenerChild child(directory);
    ASSERT_TRUE(child.hears("listening\n"));
    touch(QDir(directory).filePath(QStringLiteral("exhaust")));
    ASSERT_TRUE(child.hears("exhausted\n"));
    std::vector<int> waiting;
    for (int i = 0; i < 3; ++i)
        waiting.push_back(connectRaw(QDir(directory).filePath(QStringLiteral("links"))));
    // A real pause: several retries fail meanwhile.
    QTest::qWait(1500);
    touch(QDir(directory).filePath(QStringLiteral("release")));
    ASSERT_TRUE(child.hears("released\n"));
    const QString link = QStringLiteral("korvane://import/after-the-spell");
    host::SingleInstance later(directory);
    EXPECT_EQ(later.start({link}), host::SingleInstance::Role::forwarded);
    EXPECT_TRUE(child.hears("arg:" + link.toUtf8() + "\n")) << child.heard.toStdString();
    for (const int fd : waiting)
        ::close(fd);
    touch(QDir(directory).filePath(QStringLiteral("stop")));
    ASSERT_TRUE(child.process.waitForFinished(20000));
    const QByteArray log = child.process.readAllStandardError();
    EXPECT_EQ(log.count("cannot accept a later launch now"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("Too many open files")) << log.toStdString();
    EXPECT_FALSE(log.contains("No such file or directory")) << log.toStdString();
    EXPECT_TRUE(log.contains("accepting later launches again after")) << log.toStdString();
}

TEST_F(SingleInstanceTest, AFloodOfConnectionsPastTheDescriptorLimitLeavesTheListenerStanding) {
    ListenerChild listener(directory);
    QProcess& child = listener.process;
    const auto hears = [&](const QByteArray& text) { return listener.hears(text); };
    QByteArray& heard = listener.heard;
    ASSERT_TRUE(hears("listening\n"));

    // Three times the child's descriptors, held open and silent.
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (int i = 0; i < 192; ++i) {
        flood.push_back(std::make_unique<QLocalSocket>());
        flood.back()->connectToServer(QDir(directory).filePath(QStringLiteral("links")));
        flood.back()->waitForConnected(500);
    }
    // A real pause: the listener takes in the flood on this thread's event loop while the launch below blocks it.
    QTest::qWait(300);

    const QString link = QStringLiteral("korvane://import/after-the-flood");
    host::SingleInstance later(directory);
    EXPECT_EQ(later.start({link}), host::SingleInstance::Role::forwarded);
    EXPECT_TRUE(hears("arg:" + link.toUtf8() + "\n")) << heard.toStdString();
    // And the one after that is not a second listener either.
    host::SingleInstance third(directory);
    EXPECT_EQ(third.start({link + QStringLiteral("/again")}), host::SingleInstance::Role::forwarded);
    EXPECT_TRUE(hears("/again\n")) << heard.toStdString();

    flood.clear();
    QFile stop(QDir(directory).filePath(QStringLiteral("stop")));
    ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    stop.close();
    ASSERT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(child.exitCode(), 0);
}

} // namespace
