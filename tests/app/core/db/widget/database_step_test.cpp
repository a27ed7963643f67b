/*
 * Drives real SQLite files in a temporary folder through a failure and the recovery from it. One
 * test lets the open fail during start-up, by way of runBootstrap; the other damages a file that
 * had already been opened, by way of watchDatabaseDamage. In both, the failure must bring up the
 * error prompt, the confirmed wipe must bring the readable rows back, and a view must then take
 * the prompt's place. The file has to be written before the container's Db first opens it. The
 * work runs as tasks on the event loop, hence the waits.
 */
#include "../../preferences/preferences_test_support.h"
#include "../db_test_support.h"
#include "../salvage_fixtures.h"
#include "bootstrap.h"
#include "core/app_info/app_info_provider.h"
#include "core/db/provider/db_providers.h"
#include "core/db/widget/database_step.h"
#include "core/db/widget/db_error_prompt.h"
#include "core/directories/app_directories.h"
#include "core/startup/startup_steps.h"
#include "core/widget/native_splash.h"
#include "fake_clock.h"
#include "screenshots.h"
#include "task_probe.h"
#include "wait.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedLayout>

#include <gtest/gtest.h>

namespace {

// The steps object lives in this coroutine's frame, so it stays alive until the database step has
// ended. The parameters are references and pointers: what they name must outlive the task, as the
// fixture's members do.
QCoro::Task<void> stepsThroughTheDatabase(platform::ProviderContainer& container, StepRunner& runner,
                                          Logging& logging, QWidget* root, SplashState* splash) {
    StartupSteps steps(container, runner, logging);
    co_await steps.runFoundation();
    auto database = runDatabaseStep(container, runner, root, splash);
    co_await database;
}

// The order of the members matters: logRoot must exist before logging is built on it, and
// destruction runs backwards, so root and the widgets in it go before the container, and the
// temporary folder goes last.
class DatabaseStepTest : public ::testing::Test {
protected:
    DatabaseStepTest() {
        auto* stack = new QStackedLayout(&root);
        stack->addWidget(new SplashView);
        logging.start();
        // SQLite creates a missing file but not a missing folder, and the tests write db.sqlite
        // here before any app code has run.
        QDir().mkpath(library());
        // The overrides keep a test away from the machine's own folders and preferences. The store
        // is handed over as data that is already there, so reading it needs no loading.
        container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(environmentProvider, Environment::prod),
            platform::overrideWithValue(platformFoldersProvider,
                                        PlatformFolders{dir.filePath(QStringLiteral("support")), dir.path(), library()}),
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(
                                            std::make_shared<MemoryKeyValueStore>()))});
    }

    QString library() const { return QDir(dir.path()).filePath(QStringLiteral("library")); }
    QString file() const { return QDir(library()).filePath(QStringLiteral("db.sqlite")); }

    // The frame holds bare pointers into the fixture, so a run must end before the test does. The
    // steps lambda only passes on the task of a free function; if it were a coroutine itself, its
    // captured this would be read through a lambda object that may be gone by then.
    BootstrapFrame frame() {
        BootstrapFrame result;
        result.root = &root;
        result.logging = &logging;
        result.container = container.get();
        result.splash = &splash;
        result.clock = &clock;
        result.steps = [this](platform::ProviderContainer& c, StepRunner& runner, Logging& log) {
            return stepsThroughTheDatabase(c, runner, log, &root, &splash);
        };
        result.stopwatch.start();
        return result;
    }

    // Keeps the message text alone, without level or logger name, so a check has to give the whole
    // message. It also serves as the failure text when the prompt does not appear.
    QStringList bootMessages() {
        QStringList result;
        for (const auto& record : logging.ring().view(LogCategory::boot, LoggingLevel::all))
            result << record.message;
        return result;
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::ProviderContainer> container;
    LogRoot logRoot;
    Logging logging{logRoot};
    SplashState splash;
    testsupport::FakeClock clock;
    QWidget root;
};

TEST_F(DatabaseStepTest, aBrokenDatabaseAsksThenRestoresItsProfilesAndStartUpGoesOn) {
    // A version-5 file whose upgrade cannot drop profile_override (an index names it): the open fails, the rows
    // are still readable.
    {
        // The block closes this connection before start-up opens the same file.
        dbtest::RawDb old(file());
        old.exec(QStringLiteral(
            "CREATE TABLE profile_entries (id TEXT NOT NULL PRIMARY KEY, type TEXT NOT NULL, active INTEGER NOT NULL, "
            "name TEXT NOT NULL, url TEXT, last_update TEXT NOT NULL, update_interval INTEGER, upload INTEGER, "
            "download INTEGER, total INTEGER, expire TEXT, web_page_url TEXT, support_url TEXT, populated_headers "
            "TEXT, profile_override TEXT, user_override TEXT)"));
        old.exec(QStringLiteral("CREATE INDEX by_override ON profile_entries (profile_override)"));
        old.exec(AppProxyEntries::createStatement());
        // Version 5 is below the 7 that makeCurrent writes for a current file, so opening this one
        // has to go through the upgrade.
        old.exec(QStringLiteral("PRAGMA user_version = 5"));
        // The two rows differ in type, active flag and url (one is NULL), so a salvage that
        // handles only one kind of profile shows up in the final comparison.
        old.exec(QStringLiteral("INSERT INTO profile_entries (id, type, active, name, url, last_update) VALUES "
                                "('a', 'remote', 1, 'Home', 'https://example.com/a', '2024-01-02T03:04:05.000Z'), "
                                "('b', 'local', 0, 'Work', NULL, '2024-01-02T03:04:05.000Z')"));
    }
    // Start-up halts at the prompt until someone answers it, so the task is only started here;
    // waiting for its end at this point would never succeed.
    const auto run = testsupport::probe(runBootstrap(frame()));

    ASSERT_TRUE(testsupport::waitUntil([&] { return root.findChild<DbErrorPrompt*>() != nullptr; }))
        << bootMessages().join(u'\n').toStdString();
    EXPECT_FALSE(splash.isShowing());
    EXPECT_TRUE(root.isVisible());
    EXPECT_EQ(root.findChild<QLabel*>(QStringLiteral("title"))->text(), "Saved data can't be opened");
    EXPECT_TRUE(bootMessages().contains(QStringLiteral("database can not be opened")));
    // The same run is still pending behind the prompt and goes on after the wipe; it is not
    // started a second time.
    EXPECT_FALSE(run->done);

    root.findChild<QPushButton*>(QStringLiteral("wipeData"))->click();
    // The click returns with the question already open, so it can be looked up without a wait.
    auto* confirmation = root.findChild<QMessageBox*>(QStringLiteral("wipeConfirmation"));
    ASSERT_NE(confirmation, nullptr);
    // Mended: the question was 221 px wide with its text squeezed.
    EXPECT_GE(confirmation->sizeHint().width(), DbErrorPrompt::confirmTextWidth);
    testsupport::saveScreenshot(confirmation, QStringLiteral("db-wipe-question"));
    confirmation->findChild<QPushButton*>(QStringLiteral("confirm"))->click();

    ASSERT_TRUE(testsupport::waitUntil([&] { return run->done; }, 10000));
    ASSERT_FALSE(run->exception);
    const QStringList messages = bootMessages();
    EXPECT_TRUE(messages.contains(QStringLiteral("wiping the database, as the user chose")));
    EXPECT_TRUE(messages.contains(QStringLiteral("salvaged 2 profiles and 0 app proxy entries")));
    // The total time is the last thing logged, which shows that the run went on to its end after
    // the wipe.
    EXPECT_TRUE(messages.last().startsWith(u"bootstrap took ["));
    // The root view took the prompt's place.
    EXPECT_EQ(root.findChild<DbErrorPrompt*>(), nullptr);
    EXPECT_NE(root.findChild<QWidget*>(QStringLiteral("app")), nullptr);

    const auto db = container->read(dbProvider);
    const auto rows = dbtest::await(db->read([](SqlConnection& connection) {
        QStringList result;
        connection.select(QStringLiteral(R"(SELECT "id", "name", "active", "type" FROM "profile_entries")"), {},
                          [&](const SqlRow& row) {
                              result << row.text(0) + u'/' + row.text(1) + u'/' + row.text(2) + u'/' + row.text(3);
                          });
        return result;
    }));
    EXPECT_EQ(rows, (QStringList{"a/Home/1/remote", "b/Work/0/local"}));
    // The wipe leaves the unreadable file beside the new one under another name.
    EXPECT_TRUE(QFile::exists(QDir(library()).filePath(QStringLiteral("db.broken.sqlite"))));
}

// A damaged page the open check did not see (it came later) fails a statement at run time: the same prompt takes
// the app's place, and after the wipe the salvaged rows are back and the app is built again.
TEST_F(DatabaseStepTest, aDamagedPageMetAtRunTimeLeadsToThePromptAndTheAppIsBuiltAgain) {
    // No bootstrap runs in this test, so the directories are resolved by hand before dbProvider is
    // read.
    dbtest::await(container->future(appDirectoriesProvider));
    {
        dbtest::RawDb db(file());
        // The page size takes effect only before the first table is created, and tableLeafPages
        // steps through the file in pages of 4096 bytes.
        db.exec(QStringLiteral("PRAGMA page_size = 4096"));
        salvagetest::makeCurrent(db);
        // One transaction for all the rows saves a commit to disk for each insert.
        db.exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < 300; ++i)
            db.exec(QStringLiteral(R"(INSERT INTO profile_entries (id, type, active, name, last_update, support_url)
                VALUES ('p-%1', 'local', 0, 'n%1', '2024-01-02T03:04:05.000Z', '%2'))")
                        .arg(i, 4, 10, QChar(u'0'))
                        .arg(QString(160, u'x')));
        db.exec(QStringLiteral("COMMIT"));
    }
    std::shared_ptr<Db> db = container->read(dbProvider);
    // A first statement uses the database while the file is still whole, so the damage comes after
    // a good open.
    dbtest::await(db->customStatement(QStringLiteral("SELECT 1")));
    int rebuilt = 0;
    // The watch has to be in place before the failing read. Its callback stands for building the
    // app: it counts the calls and replaces the prompt with a label.
    watchDatabaseDamage(*container, &root, infraLogger(QStringLiteral("test")), clock, [&] {
        ++rebuilt;
        runView(&root, new QLabel(QStringLiteral("rebuilt")));
    });

    // A leaf page turns to noise behind the running connection's back.
    dbtest::await(db->close());
    QByteArray bytes = salvagetest::readBytes(file());
    // Places count from 0, so 5 is the sixth leaf. Page 1, with the file header and the schema,
    // would be place 0, and noise there would make the whole file unreadable. An empty answer
    // means there were too few leaves and nothing was damaged.
    const QByteArray lost = salvagetest::destroyLeafPages(bytes, {5});
    ASSERT_FALSE(lost.isEmpty());
    salvagetest::writeBytes(file(), bytes);

    auto reading = testsupport::probe(db->read([](SqlConnection& connection) {
        // Counting a column that may be NULL needs its value from every row, so the query has to
        // visit the damaged page; an index on id could not answer it.
        connection.execute(QStringLiteral(R"(SELECT count("support_url") FROM "profile_entries")"));
    }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return reading->done; }));
    // The caller still gets its exception; the prompt comes in addition to it.
    EXPECT_TRUE(reading->exception);
    ASSERT_TRUE(testsupport::waitUntil([&] { return root.findChild<DbErrorPrompt*>() != nullptr; }));
    EXPECT_EQ(root.findChild<QLabel*>(QStringLiteral("title"))->text(), "Saved data can't be opened");
    EXPECT_EQ(rebuilt, 0);

    root.findChild<QPushButton*>(QStringLiteral("wipeData"))->click();
    auto* confirmation = root.findChild<QMessageBox*>(QStringLiteral("wipeConfirmation"));
    ASSERT_NE(confirmation, nullptr);
    confirmation->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rebuilt == 1; }, 10000));
    EXPECT_EQ(root.findChild<DbErrorPrompt*>(), nullptr);

    // Fetched from the container again, so the check does not rest on the handle from before the
    // wipe.
    db = container->read(dbProvider);
    const int count = dbtest::await(db->read([](SqlConnection& connection) {
        int rows = 0;
        connection.select(QStringLiteral(R"(SELECT "id" FROM "profile_entries")"), {}, [&](const SqlRow&) { ++rows; });
        return rows;
    }));
    // Each row carries 160 bytes of support_url, so a page of 4096 bytes holds at most 25 rows.
    // Losing one page leaves at least 275 of the 300, and fewer than 300 proves that the damage
    // did cost rows.
    EXPECT_GT(count, 270);
    EXPECT_LT(count, 300);
}

} // namespace
