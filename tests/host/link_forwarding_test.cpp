#include "app_links_host.h"
#include "link_filter.h"
#include "link_registration.h"
#include "single_instance.h"

#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"

#include "temp_dir.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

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

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir temp = testsupport::makeTempDir();
    QString directory = temp.filePath(QStringLiteral("quillmarsh"));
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

} // namespace
