/*
 * Checks the foundation steps of start-up and, in more depth, the preferences migration among
 * them. The first tests run the steps through StartupSteps and compare the boot log with the
 * expected order, then look at what the steps left behind: ring capacity, log file, crash folder,
 * translations. The later ones call migratePreferencesOrClear directly, first on a store in memory
 * that refuses changes, then on real JSON files. These cover the three outcomes: settings migrated
 * with or without a notice, settings set aside or cleared, and start-up stopped by an error.
 */
#include "../preferences/preferences_test_support.h"
#include "core/analytics/analytics_controller.h"
#include "core/analytics/error_report_sink.h"
#include "core/app_info/app_info_provider.h"
#include "core/directories/app_directories.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/json_file_key_value_store.h"
#include "core/preferences/preferences_migration.h"
#include "core/preferences/preferences_notice.h"
#include "core/startup/startup_steps.h"
#include "gen/translations.h"
#include "disk_faults.h"
#include "task_probe.h"
#include "temp_dir.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class StartupStepsTest : public ::testing::Test {
protected:
    StartupStepsTest() { logging.start(); }
    // The opted-in start-up attaches the process-wide error-report sink to this fixture's log root.
    ~StartupStepsTest() override { detachErrorReportSink(); }

    // The program's own folder is the support subfolder of the temporary directory, which is where
    // the tests look for app.log and app_crashes. The store is handed over as already loaded data,
    // so the preferences step has no file to open.
    std::unique_ptr<platform::ProviderContainer> containerWith(std::shared_ptr<KeyValueStore> store) {
        return std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(environmentProvider, Environment::prod),
            platform::overrideWithValue(platformFoldersProvider,
                                        PlatformFolders{dir.filePath(QStringLiteral("support")), dir.path(),
                                                        dir.filePath(QStringLiteral("library"))}),
            platform::overrideWithValue(
                sharedPreferencesProvider,
                platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(std::move(store)))});
    }

    // Keeps the lines that announce a step and drops the durations and other messages, so the
    // order can be compared without depending on timing.
    QStringList stepStarts() {
        QStringList starts;
        for (const QString& message : messages()) {
            if (message.startsWith(u"initializing ["))
                starts << message;
        }
        return starts;
    }

    QStringList messages() {
        QStringList result;
        for (const auto& record : logging.ring().view(LogCategory::boot, LoggingLevel::all))
            result << record.message;
        return result;
    }

    QTemporaryDir dir = testsupport::makeTempDir();
    // The logging and the runner's logger hold on to root, so it is declared before them and
    // outlives them.
    LogRoot root;
    Logging logging{root};
    StepRunner runner{platform::Clock::system(), Logger(QStringLiteral("boot.bootstrap"), &root)};
};

TEST_F(StartupStepsTest, theStepsRunInOrderAndReadyTheirServices) {
    // The buffer size is stored as a 64-bit integer, and differs from the default so that the
    // capacity check below shows the setting was really applied.
    auto store = std::make_shared<MemoryKeyValueStore>(QMap<QString, StoredValue>{
        {QStringLiteral("log-buffer-size"), qint64(2500)}});
    auto container = containerWith(store);
    StartupSteps steps(*container, runner, logging);
    const auto done = testsupport::probe(steps.runFoundation());
    ASSERT_TRUE(testsupport::waitUntil([&] { return done->done; }));
    ASSERT_FALSE(done->exception);

    // The whole list is compared, so an extra, missing or swapped step fails the test. No
    // analytics step appears because this store holds no opt-in.
    EXPECT_EQ(stepStarts(), (QStringList{QStringLiteral("initializing [directories]"),
                                   QStringLiteral("initializing [app info]"),
                                   QStringLiteral("initializing [preferences]"),
                                   QStringLiteral("initializing [preferences migration]"),
                                   QStringLiteral("initializing [window controller]"),
                                   QStringLiteral("initializing [auto start service]"),
                                   QStringLiteral("initializing [logging]"),
                                   QStringLiteral("initializing [translations]")}));
    EXPECT_EQ(logging.ring().capacity(), 2500);
    // The store began without a version key; finding the current version shows that the migration
    // ran to its end and recorded it.
    EXPECT_EQ(store->getAs<qint64>(PreferencesMigration::versionKey), PreferencesMigration::currentVersion);
    // The log file and the crash folder live in the working directory.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("support/app_crashes"))).exists());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("support/app.log"))));
    EXPECT_TRUE(container->read(translationsProvider).hasValue());
}

TEST_F(StartupStepsTest, aUserWhoOptedInToErrorReportsGetsTheAnalyticsStepAfterThePreferences) {
    auto store = std::make_shared<MemoryKeyValueStore>(
        QMap<QString, StoredValue>{{AnalyticsController::preferenceKey, true}});
    auto container = containerWith(store);
    StartupSteps steps(*container, runner, logging);
    const auto done = testsupport::probe(steps.runFoundation());
    ASSERT_TRUE(testsupport::waitUntil([&] { return done->done; }));
    ASSERT_FALSE(done->exception);

    const QStringList starts = stepStarts();
    ASSERT_GE(starts.size(), 4);
    // Positions 0 and 1 are the directories and the app info, so the two entries from position 2
    // are the preferences and the step that the opt-in adds.
    EXPECT_EQ(starts.mid(2, 2), (QStringList{QStringLiteral("initializing [preferences]"),
                                             QStringLiteral("initializing [analytics]")}));
    EXPECT_EQ(starts.at(4), QStringLiteral("initializing [preferences migration]"));
}

// A store whose clear works but whose every other change fails, as a half-broken disk would.
class MigrationBreakingStore : public MemoryKeyValueStore {
public:
    using MemoryKeyValueStore::MemoryKeyValueStore;
    // With no co_await or co_return this is a plain function: the exception leaves the call
    // itself, not the returned task. The caller must therefore catch around the call too, not just
    // around the awaiting.
    QCoro::Task<bool> apply(QList<StoredChange>) override { throw std::runtime_error("disk gone"); }
};

TEST_F(StartupStepsTest, aMigrationThatThrowsClearsThePreferencesAndStartUpGoesOn) {
    auto store = std::make_shared<MigrationBreakingStore>(QMap<QString, StoredValue>{
        {QStringLiteral("intro_completed"), true}});
    // The migration is called without StartupSteps, so the log holds just its own lines.
    const auto result = testsupport::probe(
        migratePreferencesOrClear(store, Logger(QStringLiteral("boot.bootstrap"), &root), platform::Clock::system()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done; }));
    EXPECT_FALSE(result->exception);
    // The store began with intro_completed; an empty key list shows that clearing did take place
    // after the failed migration.
    EXPECT_TRUE(store->keys().isEmpty());
    const QStringList logged = messages();
    EXPECT_TRUE(logged.contains(QStringLiteral("preferences migration failed")));
    EXPECT_TRUE(logged.contains(QStringLiteral("clearing preferences")));
}

// A setting no step can read is left out (kept in the copy) and everything else is migrated, so what the program
// writes by itself during that start (its language, here) takes nothing, and the next start keeps the user's
// settings: no first-run introduction, the same LAN password. The copy never replaces an earlier one.
TEST_F(StartupStepsTest, aSettingNoStepCanReadIsLeftOutAndTheNextStartKeepsTheRest) {
    const QString folder = dir.filePath(QStringLiteral("config"));
    const QString path = folder + QStringLiteral("/preferences.json");
    // The number under service-mode is the setting that cannot be read. The others are either
    // rewritten by the migration, as ipv6-mode is, or must come through unchanged.
    const QByteArray stored = R"({"service-mode": 5, "ipv6-mode": "enable", "intro_completed": true,
        "lan_sharing_password": "secret", "theme_mode": "dark"})";
    QDir().mkpath(folder);
    // ASSERT_TRUE returns from the function it stands in, so this helper has to return void, and a
    // failed open ends the helper but not the test.
    const auto write = [](const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    // Takes the first name for a copy, so the migration has to pick the next one,
    // preferences.broken-2.json.
    write(folder + QStringLiteral("/preferences.broken.json"), "earlier");
    write(path, stored);
    // Gives back the migration's notice for the user, empty when there is nothing to tell. A task
    // that threw has no value and yields "<failed>", which cannot be confused with an empty
    // notice.
    const auto migrate = [&](std::shared_ptr<KeyValueStore> store) {
        const auto result = testsupport::probe(migratePreferencesOrClear(
            std::move(store), Logger(QStringLiteral("boot.bootstrap"), &root), platform::Clock::system()));
        EXPECT_TRUE(testsupport::waitUntil([&] { return result->done; }));
        EXPECT_FALSE(result->exception);
        return result->value.value_or(QStringLiteral("<failed>"));
    };

    auto store = JsonFileKeyValueStore::open(path);
    const QString copy = folder + QStringLiteral("/preferences.broken-2.json");
    EXPECT_EQ(migrate(store), partlyMigratedNotice(copy));
    EXPECT_EQ(store->get("intro_completed"), StoredValue(true));
    // The old value "enable" has been translated to its new name, so the migration went on past
    // the setting it could not read.
    EXPECT_EQ(store->get("ipv6-mode"), StoredValue(QStringLiteral("prefer_ipv4")));
    EXPECT_FALSE(store->get("service-mode").has_value());
    // Plays the program's own write during that start. It goes to the same file, so it would be
    // the moment at which settings missing from the store were lost for good.
    const auto own = testsupport::probe(store->set(QStringLiteral("locale"), QStringLiteral("en")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return own->done; }));

    // A second store on the same path sees just what reached the disk, as the next start would.
    auto next = JsonFileKeyValueStore::open(path);
    // The unreadable setting is gone from the file, so this time there is nothing to report.
    EXPECT_EQ(migrate(next), QString());
    EXPECT_EQ(next->get("intro_completed"), StoredValue(true));
    EXPECT_EQ(next->get("lan_sharing_password"), StoredValue(QStringLiteral("secret")));
    EXPECT_EQ(next->get("theme_mode"), StoredValue(QStringLiteral("dark")));
    EXPECT_EQ(next->get("locale"), StoredValue(QStringLiteral("en")));
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy matches the original byte for byte, so the value 5 left out of the store can still
    // be found there.
    EXPECT_EQ(kept.readAll(), stored);
    QFile earlier(folder + QStringLiteral("/preferences.broken.json"));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier");
}

// A migration that fails on the file's content keeps the file and tells where its copy is; one that fails because
// the folder refuses writes stops start-up with a sentence naming the folder, instead of "clearing failed".
TEST_F(StartupStepsTest, aFailedMigrationOfTheFileKeepsItAndNamesItsCopyOrNamesTheFolderThatRefusesWrites) {
    struct Case {
        const char* name;
        QByteArray file;
        rlim_t sizeLimit; // 0: none
        QString expectedNotice;
        // The beginning of the expected error message. Empty means that start-up goes on, and it
        // decides which half of the checks a case gets.
        QString expectedFailure;
    };
    const QString folder = dir.filePath(QStringLiteral("config"));
    const QString path = folder + QStringLiteral("/preferences.json");
    const QString copy = folder + QStringLiteral("/preferences.broken.json");
    const Case cases[] = {
        {"a version of another kind", R"({"preferences_version": "two", "intro_completed": true})", 0,
         failedMigrationNotice(copy), {}},
        {"a disk that refuses the write", R"({"intro_completed": true})", 1, {},
         QStringLiteral("Quillmarsh cannot save its settings: the folder ") + folder +
             QStringLiteral(" cannot be written (")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder; otherwise the copy made by the first would still
        // lie there for the second.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.file);
        }
        auto store = JsonFileKeyValueStore::open(path);
        // Held in an optional so that a case can go without a limit, and so that it can be lifted
        // early. It covers the migration alone: the file is written before it starts, and it must
        // be gone before the next case writes its own.
        std::optional<testsupport::FileSizeLimit> limit;
        if (c.sizeLimit)
            limit.emplace(c.sizeLimit);
        const auto result = testsupport::probe(
            migratePreferencesOrClear(store, Logger(QStringLiteral("boot.bootstrap"), &root), platform::Clock::system()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return result->done; }));
        limit.reset();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Checked for both outcomes, before they part: whether start-up goes on or stops, the
        // user's file keeps its bytes.
        EXPECT_EQ(file.readAll(), c.file) << "the stored file is not overwritten with defaults";
        if (!c.expectedFailure.isEmpty()) {
            ASSERT_TRUE(result->exception);
            const QString message = platform::Error{result->exception, {}}.message();
            // Only the start is compared, because the expected text ends at the opening bracket
            // and what follows it is left open.
            EXPECT_TRUE(message.startsWith(c.expectedFailure)) << message.toStdString();
            continue;
        }
        ASSERT_FALSE(result->exception);
        EXPECT_EQ(result->value, std::optional(c.expectedNotice));
        // The store is emptied in memory while the file checked above stays as it was, so the two
        // differ on purpose for this session.
        EXPECT_TRUE(store->keys().isEmpty()) << "every setting reads as its default";
        QFile kept(copy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.file);
    }
}

} // namespace
