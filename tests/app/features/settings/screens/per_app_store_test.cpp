/*
 * Exercises the per-app routing store from its flag arithmetic up to its backups. The first three
 * tests call plain functions on values; the rest use a fixture whose container runs a real
 * database in a temporary folder. In those, marks enter the app_proxy_entries table through raw
 * SQL, the DAO or an AppList import, and rows() reads the whole table back for comparison. The
 * file dialogs, clipboard, launcher and toasts are fakes that a test fills beforehand and inspects
 * afterwards. The coroutines are mostly run to their end by await(), so one step's writes are in
 * the table before the next begins.
 */
#include "core/db/provider/db_providers.h"
#include "core/directories/app_directories.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/notification/app_scaffold_messenger_key.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "per_app_test_support.h"
#include "features/app_based_routing/data/app_proxy_dao.h"
#include "features/app_based_routing/data/installed_apps.h"
#include "features/app_based_routing/model/app_list_order.h"
#include "features/app_based_routing/notifier/app_list.h"
#include "features/settings/data/config_options.h"
#include "plugins/clipboard.h"
#include "plugins/file_dialogs.h"
#include "plugins/url_launcher.h"
#include "core/utils/json_reading_async.h"
#include "finish_task.h"
#include "held_thread_pool.h"
#include "task_probe.h"
#include "wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using Rows = std::map<std::pair<QString, QString>, std::int64_t>;

// Lets a plain test body use a coroutine's result as if it were an ordinary call. The task is
// moved in, so a named task can't be awaited a second time.
template <typename T> T await(QCoro::Task<T> task) {
    return testsupport::finish(std::move(task), 10000);
}

// Answers both dialogs from fields set before the call, without opening a window. An empty
// openPaths plays the part of a cancelled open dialog.
class FakeFileDialogs final : public platform::FileDialogs {
public:
    // Keeps the suggested name before answering, so a test can check what the exporter offered as
    // well as where it wrote.
    QCoro::Task<std::optional<QString>> saveFile(platform::SaveFileRequest request) override {
        suggested = request.suggestedName;
        // Copies: g++ 12 moves from a member named in co_return.
        std::optional<QString> chosen = savePath;
        co_return chosen;
    }
    QCoro::Task<QStringList> openFiles(platform::OpenFileRequest) override {
        QStringList chosen = openPaths;
        co_return chosen;
    }
    std::optional<QString> savePath;
    QStringList openPaths;
    QString suggested;
};

// Accepts any URL and records it in opening order, so a test can take the address apart without
// starting a browser.
class FakeLauncher final : public platform::UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl url, platform::LaunchMode) override {
        opened << url;
        co_return true;
    }
    QList<QUrl> opened;
};

// A real database in a temporary folder, the per-app store over it and fakes for what the backups touch.
class PerAppStoreTest : public ::testing::Test {
protected:
    // Joins two override lists inside one expression, which lets the container be built in its
    // member initializer. Both lists come by value, so the second one's items can be moved over.
    static std::vector<platform::Override> with(std::vector<platform::Override> overrides,
                                                std::vector<platform::Override> more) {
        for (auto& item : more)
            overrides.push_back(std::move(item));
        return overrides;
    }

    std::shared_ptr<AppProxyDao> dao() { return container.read(appProxyDataSourceProvider); }
    // Maps (mode, package) to flags for the whole table. Comparing the full map also catches rows
    // that should have been deleted, and the order in which the database returns them doesn't
    // matter.
    Rows rows() {
        return await(container.read(dbProvider)->read([](SqlConnection& connection) {
            Rows out;
            connection.select(u"SELECT mode, pkg_name, flags FROM app_proxy_entries"_s, {}, [&](const SqlRow& row) {
                out[{row.text(0), row.text(1)}] = row.integer(2);
            });
            return out;
        }));
    }
    // Writes past the DAO, so a test can start from flags that toggling a new app doesn't produce,
    // such as 0, 2 or 4.
    void put(const QString& mode, const QString& package, std::int64_t flags) {
        await(container.read(dbProvider)->customStatement(
            u"INSERT INTO app_proxy_entries (mode, pkg_name, flags) VALUES (?, ?, ?)"_s, {mode, package, flags}));
    }
    // Waits for each update before starting the next, so that every toggle works from the flags
    // the one before it stored.
    void toggle(AppProxyMode mode, const QString& package, int times = 1) {
        for (int i = 0; i < times; ++i)
            await(dao()->updatePkg(mode, package));
    }
    // Builds a new object per call, since what the tests compare lives in the container and the
    // table. The mode doesn't narrow a backup: an exclude list also exports and imports the
    // include rows.
    AppList list(std::optional<AppProxyMode> mode = AppProxyMode::exclude) { return AppList(container, mode); }

    // Declared first because the references and shared pointers below are taken from it, and
    // because members are destroyed in reverse order: the container goes before the folder and the
    // clock it was given.
    perapptest::Fakes fakes;
    QTemporaryDir& dir = fakes.dir;
    testsupport::FakeClock& clock = fakes.clock;
    std::shared_ptr<perapptest::FakeClipboard> clipboard = fakes.clipboard;
    std::shared_ptr<perapptest::FakeApps> apps = fakes.apps;
    perapptest::Toasts& toasts = fakes.toasts;
    std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    // Must stay below the fakes, which its initializer reads. The two platform overrides are added
    // here because the shared support has no dialogs or launcher of its own.
    platform::ProviderContainer container{
        with(fakes.overrides(),
             {platform::overrideWithValue(platform::fileDialogsProvider, std::shared_ptr<platform::FileDialogs>(dialogs)),
              platform::overrideWithValue(platform::urlLauncherProvider,
                                          std::shared_ptr<platform::UrlLauncher>(launcher))}),
        fakes.clock};
};

// The flags are bits: 1 is the user's choice, 2 the user's removal and 4 the automatic mark. An
// automatic app goes round 4, 6, 5, 4 and keeps its row, while a user-only app alternates between
// 1 and no row. A removal without the automatic bit turns into a choice (2 to 1), and 3 loses both
// bits and so its row.
TEST(PkgFlagTest, togglesCycleAndMarksShowAsTheyShould) {
    // Each row: flags before (none: no row), flags after (none: row deleted).
    const std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>> cycle{
        {std::nullopt, 1}, {1, std::nullopt}, {4, 6}, {6, 5}, {5, 4}, {2, 1}, {3, std::nullopt}, {0, 1}, {7, 5}};
    // A failure message prints -1 where there was no row, as 0 is itself one of the tested values.
    for (const auto& [before, after] : cycle)
        EXPECT_EQ(pkg_flag::toggled(before), after) << (before ? *before : -1);
    // An automatic mark alone is neither ticked nor unticked, hence the empty value; bit 1 makes
    // it true and bit 2 false.
    EXPECT_EQ(pkg_flag::checkboxValue(4), std::nullopt);
    EXPECT_EQ(pkg_flag::checkboxValue(5), true);
    EXPECT_EQ(pkg_flag::checkboxValue(6), false);
    EXPECT_EQ(pkg_flag::checkboxValue(3), false) << "a removal wins over a choice";
    // These lists hold the differences from the automatic selection. Only "a" counts as added,
    // since "b" (5) was already automatic, and only "c" (6) as removed, since "e" (2) has no
    // automatic mark to take away.
    const AppPkgFlags flags{{u"a"_s, 1}, {u"b"_s, 5}, {u"c"_s, 6}, {u"d"_s, 4}, {u"e"_s, 2}};
    EXPECT_EQ(pkg_flag::addedPackages(flags), QStringList{u"a"_s});
    EXPECT_EQ(pkg_flag::removedPackages(flags), QStringList{u"c"_s});
}

TEST(PerAppBackupTest, documentsRoundTripAndReadStrictly) {
    // The first group is include and the second exclude, each with its selected packages followed
    // by its deselected ones. The empty list in exclude checks that a blank part survives the
    // round trip.
    const PerAppProxyBackup backup{{{u"in.a"_s, u"in.b"_s}, {u"in.c"_s}}, {{}, {u"ex.d"_s}}};
    EXPECT_EQ(PerAppProxyBackup::fromDocument(backup.toDocument()), backup);
    EXPECT_EQ(PerAppProxyBackup::fromFileBytes(backup.toFileBytes()), backup);
    EXPECT_TRUE(backup.toDocument().contains(u"\n  \"include\": {\n    \"selected\": ["_s)) << "indented by two";
    // Absent keys read as empty lists, so a partial document is accepted. A key that is present
    // with the wrong type is refused, as the loop below shows.
    EXPECT_EQ(PerAppProxyBackup::fromDocument(u"{}"_s), PerAppProxyBackup{});
    EXPECT_EQ(PerAppProxyBackup::fromDocument(u"{\"include\": {\"selected\": [\"x\"]}}"_s).include.selected,
              QStringList{u"x"_s});
    for (const QString& bad : {u"[]"_s, u"{\"include\": []}"_s, u"{\"exclude\": {\"selected\": \"x\"}}"_s,
                               u"{\"include\": {\"deselected\": [1]}}"_s, u"not json"_s, u""_s})
        EXPECT_THROW(PerAppProxyBackup::fromDocument(bad), BackupFormatError) << bad.toStdString();
    // The file holds the document as a JSON string; the plain document saved by hand is no backup file.
    EXPECT_THROW(PerAppProxyBackup::fromFileBytes(backup.toDocument().toUtf8()), BackupFormatError);
    // Two hundred nested arrays must end in the same exception type as other bad text, so that a
    // caller can handle them alike.
    EXPECT_THROW(PerAppProxyBackup::fromDocument(QString(200, u'[') + QString(200, u']')), BackupFormatError);
}

TEST(AppListOrderTest, sortsByPriorityAndFiltersBySearch) {
    const QList<AppPackageInfo> apps{{u"z.none"_s, u"Zed"_s, {}},
                                     {u"com.google.chrome"_s, u"Google Chrome"_s, {}},
                                     {u"a.auto"_s, u"Auto app"_s, {}},
                                     {u"b.user"_s, u"User app"_s, {}},
                                     {u"c.removed"_s, u"Chrome Dev"_s, {}}};
    // Without a search, user choices (1) come first, then automatic marks (4), then removals (6),
    // then unmarked apps. Zed stays ahead of Google Chrome because apps of equal rank keep the
    // order they were given in.
    const AppPkgFlags flags{{u"a.auto"_s, 4}, {u"b.user"_s, 1}, {u"c.removed"_s, 6}};
    QStringList order;
    for (const auto& app : app_list_order::shownApps(apps, flags, u"  "_s))
        order << app.packageName;
    EXPECT_EQ(order, (QStringList{u"b.user"_s, u"a.auto"_s, u"c.removed"_s, u"z.none"_s, u"com.google.chrome"_s}));
    QStringList found;
    // The search ignores case. Chrome Dev matches by its name alone, and it stays second although
    // its mark would put it first in the sorted list: a search leaves the given order alone.
    for (const auto& app : app_list_order::shownApps(apps, flags, u"CHROME"_s))
        found << app.packageName;
    EXPECT_EQ(found, (QStringList{u"com.google.chrome"_s, u"c.removed"_s})) << "name or package, in the given order";
    EXPECT_FALSE(app_list_order::needsResort({{u"a"_s, 1}}, {{u"a"_s, 1}, {u"b"_s, 1}}));
    // Going from no marks to two asks for a new sort; growing from one mark to two, or losing them
    // all, does not.
    EXPECT_TRUE(app_list_order::needsResort({}, {{u"a"_s, 1}, {u"b"_s, 1}}));
    EXPECT_FALSE(app_list_order::needsResort({{u"a"_s, 1}, {u"b"_s, 1}}, {}));
}

TEST_F(PerAppStoreTest, togglesFollowTheCycleInTheTable) {
    toggle(AppProxyMode::include, u"new.app"_s, 2);
    EXPECT_TRUE(rows().empty()) << "an added app toggled twice leaves no row";
    put(u"include"_s, u"auto.app"_s, 4);
    toggle(AppProxyMode::include, u"auto.app"_s);
    EXPECT_EQ(rows().at({u"include"_s, u"auto.app"_s}), 6);
    // Two more toggles take 6 to 5 and then to 4, which completes the round begun by the put
    // above.
    toggle(AppProxyMode::include, u"auto.app"_s, 2);
    EXPECT_EQ(rows().at({u"include"_s, u"auto.app"_s}), 4);
    toggle(AppProxyMode::exclude, u"auto.app"_s);
    EXPECT_EQ(rows().at({u"exclude"_s, u"auto.app"_s}), 1) << "the modes are apart";

    put(u"include"_s, u"gone.a"_s, 6);
    put(u"include"_s, u"gone.b"_s, 2);
    put(u"exclude"_s, u"other"_s, 6);
    // Clears bit 2 within one mode: 6 becomes 4 and stays, 2 becomes 0 and its row is deleted. The
    // exclude row with 6 must not change.
    await(dao()->revertForceDeselection(AppProxyMode::include));
    const Rows after = rows();
    EXPECT_EQ(after.at({u"include"_s, u"gone.a"_s}), 4);
    EXPECT_FALSE(after.contains({u"include"_s, u"gone.b"_s})) << "a row left at 0 goes";
    EXPECT_EQ(after.at({u"exclude"_s, u"other"_s}), 6);
    // The query tests a bit, not the whole value: "other" holds 6, which lacks bit 1, so
    // "auto.app" is the sole match.
    EXPECT_EQ(await(dao()->getPkgsByFlag(PkgFlag::userSelection, AppProxyMode::exclude)), QStringList{u"auto.app"_s});
    await(dao()->clearAll(AppProxyMode::include));
    // The two rows left are the exclude ones, auto.app and other.
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(PerAppStoreTest, importReplacesUserMarksKeepsAutoOnesAndRollsBackWhole) {
    put(u"include"_s, u"auto.removed"_s, 6);
    put(u"include"_s, u"user.old"_s, 1);
    put(u"exclude"_s, u"auto.kept"_s, 4);
    put(u"exclude"_s, u"zero"_s, 0);
    // The user bits are dropped before the backup's marks are added. So auto.removed goes 6, 4, 5;
    // user.old goes 1, 0 and is deleted; "both" is listed as selected and deselected and gets 1 +
    // 2 = 3. The row that was already 0 goes too.
    await(dao()->importPkgs({{{u"auto.removed"_s, u"both"_s}, {u"both"_s}}, {{}, {u"ex.removed"_s}}}));
    const Rows imported{{{u"include"_s, u"auto.removed"_s}, 5},
                        {{u"include"_s, u"both"_s}, 3},
                        {{u"exclude"_s, u"auto.kept"_s}, 4},
                        {{u"exclude"_s, u"ex.removed"_s}, 2}};
    EXPECT_EQ(rows(), imported);

    // A row the database refuses half way leaves the table as it was.
    await(container.read(dbProvider)->customStatement(
        u"CREATE TRIGGER refuse BEFORE INSERT ON app_proxy_entries WHEN NEW.pkg_name = 'bad' "
        u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    // The acceptable package is listed ahead of the refused one. Without one transaction around
    // the import, "fine" or the cleared marks could be left in the table.
    EXPECT_ANY_THROW(await(dao()->importPkgs({{{u"fine"_s, u"bad"_s}, {}}, {}})));
    EXPECT_EQ(rows(), imported);

    await(dao()->importPkgs({}));
    EXPECT_EQ(rows(), (Rows{{{u"include"_s, u"auto.removed"_s}, 4}, {{u"exclude"_s, u"auto.kept"_s}, 4}}))
        << "the empty backup removes every user mark and keeps the automatic ones";
}

TEST_F(PerAppStoreTest, backupsRoundTripThroughClipboardAndFile) {
    put(u"include"_s, u"in.user"_s, 1);
    put(u"include"_s, u"in.removed"_s, 6);
    put(u"exclude"_s, u"ex.auto"_s, 4);
    // The list is for exclude, yet the document must hold the include marks, because a backup
    // covers both modes.
    ASSERT_TRUE(await(list().exportClipboard()));
    ASSERT_TRUE(clipboard->content);
    EXPECT_EQ(PerAppProxyBackup::fromDocument(*clipboard->content),
              (PerAppProxyBackup{{{u"in.user"_s}, {u"in.removed"_s}}, {}}))
        << "automatic-only rows are not exported";
    // The "nested" folder doesn't exist at this point, so the export has to create it to succeed.
    dialogs->savePath = dir.filePath(u"nested/app-based routing.json"_s);
    ASSERT_TRUE(await(list().exportFile()));
    EXPECT_EQ(dialogs->suggested, u"app-based routing.json"_s);
    const Rows before = rows();

    // Clearing include leaves the automatic exclude row in place, and the import keeps it as well.
    // What the file brings back is therefore visible in the include rows.
    await(dao()->clearAll(AppProxyMode::include));
    dialogs->openPaths = {*dialogs->savePath};
    ASSERT_TRUE(await(list().importFile()));
    EXPECT_EQ(rows().at({u"include"_s, u"in.user"_s}), 1);
    EXPECT_EQ(rows().at({u"include"_s, u"in.removed"_s}), 2) << "the removal comes back without its auto mark";

    await(dao()->clearAll(AppProxyMode::include));
    // With the automatic mark present again before the import, the removal gives 4 + 2 = 6, which
    // makes the table equal to the one exported.
    put(u"include"_s, u"in.removed"_s, 4);
    ASSERT_TRUE(await(list().importClipboard()));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(toasts.shown.last(), std::pair(NotificationType::success, u"Imported"_s));

    // The clipboard text saved by hand as a .json file is no backup file.
    QFile plain(dir.filePath(u"plain.json"_s));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write(clipboard->content->toUtf8());
    plain.close();
    dialogs->openPaths = {plain.fileName()};
    EXPECT_FALSE(await(list().importFile()));
    EXPECT_EQ(toasts.shown.last(), std::pair(NotificationType::error, u"Failed to import"_s));
    EXPECT_EQ(rows(), before);
}

// A large backup is read on the thread pool: while the pool is held the GUI thread's event loop turns and nothing is
// imported; let go, the marks arrive. The list object that started the import is gone by then (as on the page).
TEST_F(PerAppStoreTest, largeBackupsAreReadOffTheGuiThread) {
    // Twelve thousand names make the text longer than the large-document limit, and the assertion
    // below guards that: with a smaller backup the test could pass without using the thread pool.
    PerAppProxyBackup large;
    for (int i = 0; i < 12000; ++i)
        large.include.selected << u"com.example.large.package%1"_s.arg(i);
    ASSERT_GT(large.toDocument().size(), largeJsonDocument);
    // Translations are loaded before the pool is held, so that loading them plays no part in the
    // wait measured below.
    await(container.future(translationsProvider));
    struct Case {
        const char* what;
        std::function<void()> setUp;
        // Takes the AppList by value, so the object is destroyed while its task is still running.
        // The import must not reach back into it after its first wait.
        std::function<QCoro::Task<bool>(AppList)> import;
    };
    const Case cases[] = {
        {"file",
         [&] {
             QFile file(dir.filePath(u"large.json"_s));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(large.toFileBytes());
             dialogs->openPaths = {file.fileName()};
         },
         [](AppList list) { return list.importFile(); }},
        {"clipboard", [&] { clipboard->content = large.toDocument(); }, [](AppList list) { return list.importClipboard(); }},
    };
    for (const auto& c : cases) {
        // The previous case leaves 12000 rows behind, and the emptiness check below would see
        // them.
        await(dao()->clearAll(AppProxyMode::include));
        c.setUp();
        // Lives for one turn of the loop, so each case starts with a pool of its own and an early
        // exit still destroys it.
        testsupport::HeldThreadPool pool;
        ASSERT_TRUE(pool.held()) << c.what;
        const auto probe = testsupport::probe(c.import(list()));
        // Gives the import every chance to finish on this thread; without these turns an
        // unfinished task would prove nothing.
        testsupport::HeldThreadPool::turnEventLoop();
        EXPECT_FALSE(probe->done) << c.what;
        // The database's worker takes its work in order: an import read here would already be in the table.
        EXPECT_TRUE(rows().empty()) << c.what;
        pool.letGo();
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }, 30000)) << c.what;
        // Checks that a value arrived before reading it, as a task can be done without having
        // returned one.
        EXPECT_TRUE(probe->value && *probe->value) << c.what;
        EXPECT_EQ(rows().size(), 12000u) << c.what;
    }
}

TEST_F(PerAppStoreTest, refusedBackupsChangeNothing) {
    put(u"exclude"_s, u"kept"_s, 1);
    // The save dialog adds no extension: the name gets it, and the backup is written.
    dialogs->savePath = dir.filePath(u"backup"_s);
    EXPECT_TRUE(await(list().exportFile()));
    EXPECT_TRUE(QFile::exists(dir.filePath(u"backup.json"_s)));
    // A save that fails says so.
    dialogs->savePath = dir.filePath(u"backup.json/inner.json"_s);
    // The file backup.json was written just above, so it can't also serve as a folder and the
    // write has to fail.
    EXPECT_FALSE(await(list().exportFile()));
    EXPECT_EQ(toasts.shown.last(), std::pair(NotificationType::error, u"Failed to create file"_s));
    // Counted before the cancelled import, because comparing the last toast alone would miss a
    // second one with the same text.
    const auto toastsBefore = toasts.shown.size();
    dialogs->openPaths = {};
    EXPECT_FALSE(await(list().importFile()));
    EXPECT_EQ(toasts.shown.size(), toastsBefore) << "a cancelled dialog shows nothing";
    // A missing clipboard text does report an error, unlike a cancelled dialog: here the user did
    // ask for an import.
    clipboard->content.reset();
    EXPECT_FALSE(await(list().importClipboard()));
    EXPECT_EQ(toasts.shown.last(), std::pair(NotificationType::error, u"Failed to import"_s));
    clipboard->content = u"{\"include\": []}"_s;
    EXPECT_FALSE(await(list().importClipboard()));
    EXPECT_EQ(rows(), (Rows{{{u"exclude"_s, u"kept"_s}, 1}}));
}

TEST_F(PerAppStoreTest, theListCoversOnlyInstalledAppsAndClearingForgetsTheRegion) {
    put(u"exclude"_s, u"installed"_s, 1);
    put(u"exclude"_s, u"elsewhere"_s, 4);
    std::optional<AppPkgFlags> seen;
    // Forgets the last value and then listens with an immediate first call, so "seen" can't hold a
    // result from an earlier listening. The caller has to keep the returned subscription for as
    // long as it wants updates.
    auto follow = [&](std::optional<AppProxyMode> mode) {
        seen.reset();
        return container.listen(appListProvider(mode), [&](const platform::AsyncValue<AppPkgFlags>& value) {
            if (value.hasValue())
                seen = value.value();
        }, {.fireImmediately = true});
    };
    {
        auto listening = follow(AppProxyMode::exclude);
        ASSERT_TRUE(testsupport::waitUntil([&] { return seen.has_value(); }));
        EXPECT_TRUE(seen->isEmpty()) << "this platform lists no installed apps";
    }
    // The first listening ended with its block, and the clock moves on before the installed apps
    // change. The second one must then find the new app and not the earlier empty result.
    clock.advance(std::chrono::seconds(1));
    apps->apps = {{u"installed"_s, u"Installed"_s, {}}};
    auto listening = follow(AppProxyMode::exclude);
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen && !seen->isEmpty(); }));
    // The row for "elsewhere" is in the table with flags 4 but is left out, as that app isn't
    // installed.
    EXPECT_EQ(*seen, (AppPkgFlags{{u"installed"_s, 1}}));
    toggle(AppProxyMode::exclude, u"installed"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen && seen->isEmpty(); })) << "the list follows the table";
    auto off = follow(std::nullopt);
    // No wait is needed here: without a mode the empty list is there on the immediate call, even
    // though a table row for exclude still exists.
    EXPECT_TRUE(seen && seen->isEmpty());

    // A region is set first so that the reset to no value can be seen after clearing.
    await(container.notifier(Preferences::autoAppsSelectionRegion).update(Region::ir));
    await(list().clearAll());
    EXPECT_EQ(container.read(Preferences::autoAppsSelectionRegion), std::nullopt);
    EXPECT_EQ(rows().size(), 0u);
}

TEST_F(PerAppStoreTest, sharingOpensTheFilledIssue) {
    await(container.notifier(ConfigOptions::region).update(Region::ir));
    // The second name carries characters with a meaning in a query. An unescaped "&" would cut the
    // body short at "c+d".
    ASSERT_TRUE(await(list().shareOnGithub({u"a.b"_s}, {u"c+d&e"_s})));
    ASSERT_EQ(launcher->opened.size(), 1);
    const QUrl url = launcher->opened.first();
    EXPECT_TRUE(url.path().endsWith(u"/issues/new"_s));
    const QUrlQuery query(url);
    // The title joins the region with the label of the list's mode, here the fixture's default,
    // exclude.
    EXPECT_EQ(query.queryItemValue(u"title"_s, QUrl::FullyDecoded), u"ir | Bypass"_s);
    EXPECT_EQ(query.queryItemValue(u"body"_s, QUrl::FullyDecoded),
              u"```\n{\n  \"addedPkgs\": [\n    \"a.b\"\n  ],\n  \"removedPkgs\": [\n    \"c+d&e\"\n  ]\n}\n```"_s);
}

} // namespace
