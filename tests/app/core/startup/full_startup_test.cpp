// The whole start-up list in one run, from an empty home folder: the real preferences, database and profile store,
// the stand-in core as the core service's companion, fake window and tray. The log must tell every step in its
// order, each initialised, with the lines the sequence places between them.

#include "core/db/provider/db_providers.h"
#include "core/logger/logging.h"
#include "fake_http_server.h"
#include "fake_window.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/system_tray/system_tray.h"
#include "features/window/window_manager.h"
#include "private_home.h"
#include "standin_app_run.h"
#include "task_probe.h"
#include "wait.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Starting the companion includes the client's key generation, slow under the sanitizers.
constexpr int kStartupWaitMs = 90000;

class FullStartup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    void TearDown() override {
        if (!run)
            return;
        const auto stopping = testsupport::probe(run->stop());
        EXPECT_TRUE(testsupport::waitUntil([&] { return stopping->done; }, kStartupWaitMs));
    }

    // The boot logger's lines of the last start-up, oldest first.
    static QStringList bootLines() {
        QStringList lines;
        for (const LogRecord& record : Logging::process().ring().view(std::nullopt, LoggingLevel::all)) {
            if (record.loggerName != u"boot.bootstrap"_s)
                continue;
            if (record.message == u"initializing [directories]"_s)
                lines.clear();
            lines << record.message;
        }
        return lines;
    }

    testsupport::PrivateHome home;
    std::shared_ptr<testsupport::FakeWindowManager> window = std::make_shared<testsupport::FakeWindowManager>();
    std::shared_ptr<testsupport::FakeSystemTray> tray = std::make_shared<testsupport::FakeSystemTray>();
    std::unique_ptr<testsupport::StandinAppRun> run;
};

} // namespace

TEST_F(FullStartup, runsEveryStepInItsOrderAgainstTheRealStores) {
    run = std::make_unique<testsupport::StandinAppRun>(
        qEnvironmentVariable("QUILLMARSH_BIN_DIR"), 0,
        std::vector{platform::overrideWithValue(windowManagerProvider, std::shared_ptr<WindowManager>(window)),
                    platform::overrideWithValue(systemTrayProvider, std::shared_ptr<SystemTray>(tray))});
    Logging::process().start();
    StepRunner runner(platform::Clock::system(), Logger(u"boot.bootstrap"_s, &Logging::process().root()));
    const auto steps = testsupport::probe(run->startAllSteps(runner));
    ASSERT_TRUE(testsupport::waitUntil([&] { return steps->done; }, kStartupWaitMs));
    ASSERT_FALSE(steps->exception);

    const QStringList lines = bootLines();
    const QStringList names{u"directories"_s,
                            u"app info"_s,
                            u"preferences"_s,
                            u"preferences migration"_s,
                            u"window controller"_s,
                            u"auto start service"_s,
                            u"logging"_s,
                            u"translations"_s,
                            u"database"_s,
                            u"profile repository"_s,
                            u"active profile"_s,
                            u"keep tags wake"_s,
                            u"chain profile extra security"_s,
                            u"chain profile unblocker"_s,
                            u"korvane-core"_s,
                            u"restore previous connection"_s};
    QStringList begun;
    for (const QString& line : lines)
        if (line.startsWith(u"initializing ["_s))
            begun << line.mid(14).chopped(1);
    EXPECT_EQ(begun, names); // no "analytics": the user has not opted in
    for (const QString& name : names) {
        const QString done = u'[' + name + u"] initialized in "_s;
        const bool initialised = std::ranges::any_of(lines, [&](const QString& line) { return line.startsWith(done); });
        EXPECT_TRUE(initialised) << name.toStdString();
    }
    EXPECT_FALSE(lines.join(u'\n').contains(u"error initializing"_s)) << lines.join(u'\n').toStdString();

    // The lines the sequence places between the steps, each at its place.
    const auto at = [&lines](const QString& text) { return lines.indexOf(text); };
    const auto firstStartingWith = [&lines](const QString& prefix) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(prefix))
                return i;
        return qsizetype(-1);
    };
    const qsizetype silent = at(u"silent start [Disabled]"_s);
    ASSERT_GE(silent, 0);
    EXPECT_LT(firstStartingWith(u"[window controller] initialized in"_s), silent);
    EXPECT_LT(silent, at(u"initializing [auto start service]"_s));
    // The run marker: the identity's three lines, the second naming the release.
    qsizetype marker = -1;
    for (qsizetype i = 0; i < lines.size() && marker < 0; ++i)
        if (lines[i].contains(u" release\n"_s))
            marker = i;
    ASSERT_GE(marker, 0) << lines.join(u'\n').toStdString();
    EXPECT_LT(firstStartingWith(u"[logging] initialized in"_s), marker);
    EXPECT_LT(marker, at(u"initializing [translations]"_s));

    // What the steps readied: the window shown without focus, the database file, the core's companion, the tray.
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->focuses, 0);
    const auto dbFile = testsupport::probe(run->container().read(dbProvider)->file());
    ASSERT_TRUE(testsupport::waitUntil([&] { return dbFile->done; }));
    EXPECT_TRUE(QFileInfo(*dbFile->value).isFile());
    EXPECT_EQ(run->container().read(activeProfileProvider).errorOrNull(), nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !tray->icon.isEmpty(); }));
    EXPECT_FALSE(tray->menu.isEmpty());
    bool coreReady = false;
    qint64 coreBegun = -1;
    qint64 databaseBegun = -1;
    qint64 windowUp = -1;
    for (const LogRecord& record : Logging::process().ring().view(std::nullopt, LoggingLevel::all)) {
        coreReady = coreReady || record.message == u"Korvane-core setup done"_s;
        if (record.message == u"Korvane-core setup started"_s)
            coreBegun = record.sequenceNumber;
        if (record.message == u"initializing [database]"_s && record.loggerName == u"boot.bootstrap"_s)
            databaseBegun = record.sequenceNumber;
        if (record.message.startsWith(u"[window controller] initialized in"_s))
            windowUp = record.sequenceNumber;
    }
    EXPECT_TRUE(coreReady);
    // The core starts beside the steps that do not need it, once the window is up; its step only awaits it.
    ASSERT_GE(coreBegun, 0);
    EXPECT_LT(windowUp, coreBegun);
    EXPECT_LT(coreBegun, databaseBegun);
    // The log file opened by the first step holds this run's marker.
    QFile log(run->appLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("---- run started"));
}
