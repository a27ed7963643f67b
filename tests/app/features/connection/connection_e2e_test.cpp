// The first run a user would recognise, from an empty home folder: a subscription served on 127.0.0.1 is added
// and becomes the active profile, the connect button's toggle starts the stand-in core with it, statistics
// arrive, the toggle stops it again, and the run's log tells the story.

#include "core/logger/logging.h"
#include "core/preferences/preferences.h"
#include "disk_faults.h"
#include "fake_http_server.h"
#include "core/localization/translations_provider.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/home/model/orvik_look.h"
#include "features/profile/data/profile_path_resolver.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "features/proxy/notifier/proxies_overview_notifier.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"
#include "korvanecore/core_interface/core_interface_desktop.h"
#include "private_home.h"
#include "finish_task.h"
#include "standin_app_run.h"
#include "task_probe.h"
#include "wait.h"

#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::waitUntil;

namespace {

// Two share links, as a provider's subscription serves them; the stand-in's parser turns them into outbounds.
const QByteArray kSubscription = "vless://0b1c2d3e-0000-4000-8000-000000000001@fast.example.com:443?type=tcp#Fast\n"
                                 "trojan://secret@slow.example.com:443#Slow\n";

// Starting the companion includes the client's key generation, slow under the sanitizers.
constexpr int kCoreWaitMs = 60000;

template <typename T> T finish(QCoro::Task<T> task, int timeoutMs = kCoreWaitMs) {
    return testsupport::finish(std::move(task), timeoutMs);
}

QStringList connectionLines(Logging& logging) {
    QStringList lines;
    for (const LogRecord& record : logging.ring().view(std::nullopt, LoggingLevel::all, u"connection status: "_s))
        if (record.loggerName == u"app.ConnectionNotifier"_s)
            lines << record.message;
    return lines;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ConnectionEndToEnd : public ::testing::Test {
protected:
    void expectFolderRefusal(const std::function<bool(const testsupport::SmallTmpfs&)>& spoil, bool diskFull,
                             const QString& reason);
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        run = std::make_unique<testsupport::StandinAppRun>(qEnvironmentVariable("QUILLMARSH_BIN_DIR"), 0);
        finish(run->start());
        // The default mode is VPN, which this build's built-in host does not offer: the user picks the proxy mode
        // in the settings first.
        finish(container().notifier(ConfigOptions::serviceMode).update(ServiceMode::proxy));
        run->logging().ring().clear();
    }

    void TearDown() override {
        statusWatch.cancel();
        if (run)
            finish(run->stop());
    }

    platform::ProviderContainer& container() { return run->container(); }
    ConnectionNotifier& notifier() { return container().notifier(connectionNotifierProvider); }
    std::optional<ConnectionStatus> status() {
        const auto state = container().read(connectionNotifierProvider);
        const ConnectionStatus* current = state.valueOrNull();
        return current ? std::optional(*current) : std::nullopt;
    }
    bool statusIs(const ConnectionStatus& expected) { return status() == expected; }

    // Added the way the add-profile sheet adds a link; gives the active profile after it.
    std::optional<ProfileEntity> addSubscription() {
        const auto repository = finish(container().future(profileRepositoryProvider));
        UpsertRemoteOptions options;
        options.activate = true;
        const auto added = finish(repository->upsertRemote(server.url(u"/sub"_s), options)());
        EXPECT_TRUE(added) << added.error().toString().toStdString();
        EXPECT_GE(server.requestCount(), 1);
        return finish(container().future(activeProfileProvider));
    }

    std::string stateText() { return container().read(connectionNotifierProvider).toString().toStdString(); }

    // Every status the notifier takes, in order, from now on.
    void recordStatuses() {
        statusWatch =
            container().listen(connectionNotifierProvider, [this](const platform::AsyncValue<ConnectionStatus>& value) {
                if (const ConnectionStatus* status = value.valueOrNull())
                    statuses.push_back(status->toString());
            });
    }

    // Declared first: the folders must point into it before anything reads them, and be restored last.
    testsupport::PrivateHome home;
    testsupport::FakeHttpServer server{[](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse response;
        response.headers = {{"content-type", "text/plain"}};
        response.body = kSubscription;
        return response;
    }};
    std::unique_ptr<testsupport::StandinAppRun> run;
    platform::Subscription statusWatch;
    QStringList statuses;
};

TEST_F(ConnectionEndToEnd, ASubscriptionIsAddedConnectedShowsStatisticsAndIsDisconnected) {
    const auto active = addSubscription();
    ASSERT_TRUE(active.has_value());
    recordStatuses();
    ASSERT_TRUE(waitUntil([&] { return statusIs(Disconnected{}); })) << stateText();

    finish(notifier().toggleConnection());
    ASSERT_TRUE(waitUntil([&] { return statusIs(Connected{}); }, kCoreWaitMs)) << statuses.join(u"\n"_s).toStdString();
    const auto connecting = statuses.indexOf(ConnectionStatus(Connecting{}).toString());
    ASSERT_GE(connecting, 0) << statuses.join(u"\n"_s).toStdString();
    EXPECT_EQ(statuses.indexOf(ConnectionStatus(Connected{}).toString(), connecting), statuses.size() - 1);
    // Remembered, so the next start restores it (written beside the connect, not before it).
    EXPECT_TRUE(waitUntil([&] { return container().read(Preferences::startedByUser); }));

    // The statistics of the profile now running.
    std::optional<kcore::SystemInfo> stats;
    const auto statsWatch = run->coreService()->watchStats().listen([&](const kcore::SystemInfo& info) {
        if (info.traffic_available())
            stats = info;
    });
    ASSERT_TRUE(waitUntil([&] { return stats.has_value(); }, 10000));
    EXPECT_EQ(QString::fromStdString(stats->current_profile()), active->name());

    finish(notifier().toggleConnection());
    ASSERT_TRUE(waitUntil([&] { return statusIs(Disconnected{}); }, kCoreWaitMs))
        << statuses.join(u"\n"_s).toStdString();
    EXPECT_GT(statuses.indexOf(ConnectionStatus(Disconnecting{}).toString(), connecting), connecting)
        << statuses.join(u"\n"_s).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !container().read(Preferences::startedByUser); }));

    // The run's log, as the logs page and the export show it (each status the core reports, repeats included):
    // connecting, connected, then disconnected, and nothing after.
    const QStringList lines = connectionLines(run->logging());
    const std::string shown = lines.join(u"\n"_s).toStdString();
    const auto linesConnecting = lines.indexOf(u"connection status: CONNECTING"_s);
    const auto linesConnected = lines.indexOf(u"connection status: CONNECTED"_s, linesConnecting);
    const auto linesDisconnected = lines.indexOf(u"connection status: DISCONNECTED"_s, linesConnected);
    ASSERT_GE(linesConnecting, 0) << shown;
    ASSERT_GT(linesConnected, linesConnecting) << shown;
    ASSERT_GT(linesDisconnected, linesConnected) << shown;
    EXPECT_EQ(lines.last(), u"connection status: DISCONNECTED"_s) << shown;
    // A clean run leaves no error behind, neither in the log nor in app.log, which keeps errors only: a record's
    // line there carries its level and logger in brackets ("[ERROR] [app.…]"), the run's header does not.
    EXPECT_TRUE(run->logging().ring().view(std::nullopt, LoggingLevel::severe).isEmpty());
    const QByteArray appLog = fileBytes(run->appLogFile());
    EXPECT_TRUE(appLog.contains("---- run started")) << appLog.toStdString();
    EXPECT_FALSE(appLog.contains("] [")) << appLog.toStdString();
}

// The same run on a core whose service fails right after it began to start.
class ConnectionEndToEndOnARefusingCore : public ConnectionEndToEnd {
protected:
    void SetUp() override {
        qputenv("KORVANE_STANDIN_FAULTS", "start-alert");
        ConnectionEndToEnd::SetUp();
    }
    void TearDown() override {
        ConnectionEndToEnd::TearDown();
        qunsetenv("KORVANE_STANDIN_FAULTS");
    }
};

TEST_F(ConnectionEndToEndOnARefusingCore, TheFailureEndsDisconnectedAndItsLineReachesAppLog) {
    ASSERT_TRUE(addSubscription().has_value());
    recordStatuses();
    ASSERT_TRUE(waitUntil([&] { return statusIs(Disconnected{}); }));

    // No window in this run: the error dialog has no root and returns at once.
    finish(notifier().toggleConnection());
    const auto failed = [&] {
        const auto current = status();
        const auto* disconnected = current ? std::get_if<Disconnected>(&current->value()) : nullptr;
        return disconnected && disconnected->connectionFailure.has_value();
    };
    ASSERT_TRUE(waitUntil(failed, kCoreWaitMs)) << statuses.join(u"\n"_s).toStdString();
    EXPECT_GE(statuses.indexOf(ConnectionStatus(Connecting{}).toString()), 0) << statuses.join(u"\n"_s).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !container().read(Preferences::startedByUser); }));

    // app.log keeps errors only: the failed status is one of them, with the core's reason.
    ASSERT_TRUE(waitUntil([&] {
        return fileBytes(run->appLogFile()).contains("connection status: CONNECTION FAILURE: ");
    })) << fileBytes(run->appLogFile()).toStdString();
    const QByteArray appLog = fileBytes(run->appLogFile());
    EXPECT_TRUE(appLog.contains("[app.ConnectionNotifier]")) << appLog.toStdString();
    EXPECT_TRUE(appLog.contains("the service failed to start")) << appLog.toStdString();
    EXPECT_FALSE(appLog.contains("connection status: CONNECTING")) << appLog.toStdString();
}

// A core that cannot start at all (its port refused at every try): home shows a failure whose details say why,
// where it used to show a plain "Off".
class ConnectionEndToEndOnACoreThatCannotStart : public ConnectionEndToEnd {
protected:
    void SetUp() override {
        qputenv("KORVANE_STANDIN_FAULTS", "in-use=5");
        ConnectionEndToEnd::SetUp();
    }
    void TearDown() override {
        ConnectionEndToEnd::TearDown();
        qunsetenv("KORVANE_STANDIN_FAULTS");
    }
};

TEST_F(ConnectionEndToEndOnACoreThatCannotStart, HomeSaysWhyInsteadOfAPlainOff) {
    const auto state = container().read(connectionNotifierProvider);
    EXPECT_EQ(orvikLookOf(state), OrvikLook::failed) << stateText();
    const auto failure = buttonFailureOf(state);
    ASSERT_TRUE(failure.has_value()) << stateText();
    const auto loaded = container().read(translationsProvider);
    const auto* texts = loaded.valueOrNull();
    ASSERT_TRUE(texts && *texts);
    const Presentation shown = failure->present(**texts);
    ASSERT_TRUE(shown.message.has_value());
    EXPECT_TRUE(shown.message->contains(u"The core failed to start"_s) && shown.message->contains(u"already in use"_s))
        << shown.message->toStdString();
    EXPECT_TRUE(hintOf(orvikLookOf(state), **texts).has_value()) << "the hint leads to the details";
}

// Two users of one machine at once, each on a home of their own. The port both cores ask for is held, as another
// user's core would hold it: each core serves on a free loopback port of its own, and both connect.
TEST(TwoHomesEndToEnd, TwoRunsOnHomesOfTheirOwnConnectSideBySide) {
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    const quint16 held = occupant.serverPort();
    testsupport::FakeHttpServer server{[](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse response;
        response.headers = {{"content-type", "text/plain"}};
        response.body = kSubscription;
        return response;
    }};
    struct User {
        std::unique_ptr<testsupport::PrivateHome> home;
        std::unique_ptr<testsupport::StandinAppRun> run;
    };
    std::vector<User> users(2);
    // One after the other, each set up under its own home before the next home takes the folders over.
    for (auto& user : users) {
        user.home = std::make_unique<testsupport::PrivateHome>();
        ASSERT_TRUE(user.home->isValid());
        user.run = std::make_unique<testsupport::StandinAppRun>(qEnvironmentVariable("QUILLMARSH_BIN_DIR"), held);
        auto& container = user.run->container();
        finish(user.run->start());
        finish(container.notifier(ConfigOptions::serviceMode).update(ServiceMode::proxy));
        const auto repository = finish(container.future(profileRepositoryProvider));
        UpsertRemoteOptions options;
        options.activate = true;
        const auto added = finish(repository->upsertRemote(server.url(u"/sub"_s), options)());
        ASSERT_TRUE(added) << added.error().toString().toStdString();
    }
    for (auto& user : users)
        finish(user.run->container().notifier(connectionNotifierProvider).toggleConnection());
    std::vector<quint16> served;
    for (auto& user : users) {
        auto& container = user.run->container();
        ASSERT_TRUE(waitUntil([&] {
            const auto state = container.read(connectionNotifierProvider);
            return state.valueOrNull() && state.valueOrNull()->is<Connected>();
        }, kCoreWaitMs)) << container.read(connectionNotifierProvider).toString().toStdString();
        auto* desktop = dynamic_cast<CoreInterfaceDesktop*>(&user.run->coreService()->coreInterface());
        ASSERT_NE(desktop, nullptr);
        served.push_back(desktop->servedPort());
        EXPECT_NE(served.back(), held) << "the held port is left alone";
    }
    EXPECT_NE(served[0], served[1]);
    // Stopped and their homes handed back in the reverse order.
    for (auto user = users.rbegin(); user != users.rend(); ++user) {
        finish(user->run->stop());
        user->run.reset();
        user->home.reset();
    }
}

// The folder of the profiles, beside which the core writes, turns read-only while the app runs: the connect ends on
// the saved-data sentence with the system's reason, not on a bare "Couldn't connect".
// The profiles folder stops taking writes while the app runs: the connect ends on a sentence the user can act on,
// with the folder and the system's reason as the detail.
void ConnectionEndToEnd::expectFolderRefusal(const std::function<bool(const testsupport::SmallTmpfs&)>& spoil,
                                             bool diskFull, const QString& reason) {
    const QString folder = container().read(profilePathResolverProvider).directory();
    testsupport::SmallTmpfs disk(folder, 256);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    ASSERT_TRUE(addSubscription().has_value());
    ASSERT_TRUE(spoil(disk));
    recordStatuses();
    finish(notifier().toggleConnection());
    ASSERT_TRUE(waitUntil([&] { return buttonFailureOf(container().read(connectionNotifierProvider)).has_value(); },
                          kCoreWaitMs))
        << statuses.join(u"\n"_s).toStdString();
    const auto loaded = container().read(translationsProvider);
    const auto* texts = loaded.valueOrNull();
    ASSERT_TRUE(texts && *texts);
    const Presentation shown = buttonFailureOf(container().read(connectionNotifierProvider))->present(**texts);
    const auto& sentences = (*texts)->errors().savedData();
    EXPECT_EQ(shown.type, diskFull ? sentences.full() : sentences.notWritable());
    ASSERT_TRUE(shown.message.has_value());
    EXPECT_TRUE(shown.message->contains(folder) && shown.message->contains(reason)) << shown.message->toStdString();
    EXPECT_EQ(statuses.indexOf(ConnectionStatus(Connected{}).toString()), -1);
}

// A server picked on the proxies page is still the one in use, on home and on the proxies page, after Off and On
// and after the program quit and started again: the core keeps the pick for the profile.
TEST_F(ConnectionEndToEnd, ThePickedProxyOutlivesAReconnectAndARestart) {
    ASSERT_TRUE(addSubscription().has_value());
    ASSERT_TRUE(waitUntil([&] { return statusIs(Disconnected{}); })) << stateText();

    platform::Subscription home, proxies;
    const auto follow = [&] {
        home = container().listen(activeProxyNotifierProvider, [](const auto&) {});
        proxies = container().listen(proxiesOverviewNotifierProvider, [](const auto&) {});
    };
    // Home's outbound in use, once the running core reported one.
    const auto inUse = [&]() -> QString {
        const auto value = container().read(activeProxyNotifierProvider);
        const auto* info = value.valueOrNull();
        return info ? QString::fromStdString(info->tag()) : QString();
    };
    // The proxies page's choice, once it shows the running core's group.
    const auto chosen = [&]() -> QString {
        const auto value = container().read(proxiesOverviewNotifierProvider);
        const auto* group = value.valueOrNull();
        return group && *group && (*group)->size() > 0 ? QString::fromStdString((*group)->selected()) : QString();
    };
    const auto connectAndRead = [&](const char* when) {
        SCOPED_TRACE(when);
        finish(notifier().toggleConnection());
        ASSERT_TRUE(waitUntil([&] { return statusIs(Connected{}); }, kCoreWaitMs)) << stateText();
        ASSERT_TRUE(waitUntil([&] { return !inUse().isEmpty() && !chosen().isEmpty(); }, kCoreWaitMs));
    };
    const auto disconnect = [&] {
        finish(notifier().toggleConnection());
        ASSERT_TRUE(waitUntil([&] { return statusIs(Disconnected{}); }, kCoreWaitMs)) << stateText();
    };

    follow();
    connectAndRead("first connect");
    EXPECT_EQ(chosen(), u"lowest"_s);
    finish(container().notifier(proxiesOverviewNotifierProvider).changeProxy(u"select"_s, u"Slow"_s));
    ASSERT_TRUE(waitUntil([&] { return inUse() == u"Slow"_s && chosen() == u"Slow"_s; }, kCoreWaitMs)) << inUse().toStdString();

    disconnect();
    connectAndRead("Off and On");
    EXPECT_EQ(inUse(), u"Slow"_s);
    EXPECT_EQ(chosen(), u"Slow"_s);

    disconnect();
    home = {};
    proxies = {};
    finish(run->stop());
    run.reset();
    run = std::make_unique<testsupport::StandinAppRun>(qEnvironmentVariable("QUILLMARSH_BIN_DIR"), 0);
    finish(run->start());
    follow();
    connectAndRead("a new run");
    EXPECT_EQ(inUse(), u"Slow"_s);
    EXPECT_EQ(chosen(), u"Slow"_s);
}

TEST_F(ConnectionEndToEnd, AFolderThatTurnsReadOnlySaysSoWhenConnecting) {
    expectFolderRefusal([](const testsupport::SmallTmpfs& disk) { return disk.makeReadOnly(); }, false,
                        u"Read-only file system"_s);
}

TEST_F(ConnectionEndToEnd, ADiskThatFillsUpSaysSoWhenConnecting) {
    expectFolderRefusal(
        [](const testsupport::SmallTmpfs& disk) {
            disk.fill();
            return true;
        },
        true, u"No space left on device"_s);
}

} // namespace

