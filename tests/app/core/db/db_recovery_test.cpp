#include "../preferences/preferences_test_support.h"
#include "core/db/db_files.h"
#include "core/db/db_restore.h"
#include "core/db/lost_profiles.h"
#include "core/db/open_database.h"
#include "core/db/provider/db_providers.h"
#include "core/directories/app_directories.h"
#include "core/localization/translations_provider.h"
#include "core/notification/app_scaffold_messenger_key.h"
#include "fake_clock.h"
#include "refusing_vfs.h"
#include "salvage_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace dbtest;
using namespace salvagetest;

namespace {

// A database in WAL mode whose rows live only in its -wal file, as a run that ended without a checkpoint leaves
// it: copied (main file and WAL) while the writing connection is still open.
void writeWalPair(const QString& scratch, const QString& file) {
    const QString source = QDir(scratch).filePath(QStringLiteral("wal.sqlite"));
    RawDb db(source);
    db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    makeCurrent(db);
    addProfile(db, QStringLiteral("walOnly"), true);
    ASSERT_TRUE(QFile::exists(source + QStringLiteral("-wal")));
    writeBytes(file, readBytes(source));
    writeBytes(file + QStringLiteral("-wal"), readBytes(source + QStringLiteral("-wal")));
}

QStringList profileIdsIn(const QString& file) {
    QStringList result;
    RawDb db(file);
    for (const auto& row : db.rows(QStringLiteral("SELECT id FROM profile_entries ORDER BY rowid")))
        result << row.front();
    return result;
}

struct RecordingMessenger final : ScaffoldMessenger {
    void showAppSnackBar(const QString& message, std::optional<ToastAction>, NotificationType kind) override {
        shown << message;
        type = kind;
    }
    QStringList shown;
    NotificationType type = NotificationType::info;
};

class DbDeleteFilesTest : public DbFixture {
protected:
    QString broken() const { return QDir(dir.path()).filePath(QStringLiteral("db.broken.sqlite")); }
};

TEST_F(DbDeleteFilesTest, aMissingFileMakesNoCopy) {
    await(db().deleteFiles());
    EXPECT_FALSE(QFile::exists(broken()));
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(DbDeleteFilesTest, theCopyTakesTheWalAlongAndEveryFileGoes) {
    QTemporaryDir scratch;
    writeWalPair(scratch.path(), path());
    writeBytes(path() + QStringLiteral("-shm"), QByteArray(32768, '\0'));
    writeBytes(path() + QStringLiteral("-journal"), "stale");

    await(db().deleteFiles());

    for (const auto* ending : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFile::exists(path() + QString::fromLatin1(ending))) << ending;
    EXPECT_TRUE(QFile::exists(broken() + QStringLiteral("-wal")));
    EXPECT_EQ(QFile(broken()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // The rows that were only in the WAL are in the copy too.
    EXPECT_EQ(profileIdsIn(broken()), QStringList{QStringLiteral("walOnly")});
}

TEST_F(DbDeleteFilesTest, aNewCopyReplacesTheOldOneAndDropsItsStaleWal) {
    {
        RawDb old(broken());
        makeCurrent(old);
        addProfile(old, QStringLiteral("old"), false);
    }
    writeBytes(broken() + QStringLiteral("-wal"), randomBytes(4096));
    {
        RawDb current(path());
        makeCurrent(current);
        addProfile(current, QStringLiteral("current"), true);
    }
    await(db().deleteFiles());
    EXPECT_FALSE(QFile::exists(broken() + QStringLiteral("-wal")));
    EXPECT_EQ(profileIdsIn(broken()), QStringList{QStringLiteral("current")});
}

TEST(DbSalvageWalTest, rowsStillInTheWalAreSalvaged) {
    QTemporaryDir dir;
    QTemporaryDir scratch;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("db.sqlite"));
    writeWalPair(scratch.path(), file);
    const QByteArray wal = readBytes(file + QStringLiteral("-wal"));
    const DbSalvage salvage = salvageDb(file, dir.filePath(QStringLiteral("configs")), QDateTime::currentDateTime());
    EXPECT_EQ(ids(salvage.profiles), QStringList{QStringLiteral("walOnly")});
    // Read through a copy: the old WAL is left as it was.
    EXPECT_EQ(readBytes(file + QStringLiteral("-wal")), wal);
}

class RestoreSalvageTest : public DbFixture {};

TEST_F(RestoreSalvageTest, writesTheRowsAsTheyAreAndALaterKeyReplacesAnEarlierOne) {
    const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    DbSalvage salvage;
    salvage.profiles.push_back(ProfileEntriesCompanion::insert("a", ProfileType::remote, true, "Same", when));
    salvage.profiles.push_back(ProfileEntriesCompanion::insert("b", ProfileType::local, false, "Same", when));
    salvage.profiles.push_back(ProfileEntriesCompanion::insert("b", ProfileType::local, false, "Later", when));
    salvage.appProxy.push_back(AppProxyEntriesCompanion::insert(AppProxyMode::include, "pkg", 1));
    salvage.appProxy.push_back(AppProxyEntriesCompanion::insert(AppProxyMode::include, "pkg", 4));
    await(restoreSalvage(db(), salvage));
    closeDb();

    RawDb raw(path());
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, name, active FROM profile_entries ORDER BY id")),
              (std::vector<QStringList>{{"a", "Same", "1"}, {"b", "Later", "0"}}));
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT mode, pkg_name, flags FROM app_proxy_entries")),
              (std::vector<QStringList>{{"include", "pkg", "4"}}));
}

TEST_F(RestoreSalvageTest, oneRefusedRowWritesNothing) {
    const QDateTime when = QDateTime::currentDateTimeUtc();
    DbSalvage salvage;
    salvage.profiles.push_back(ProfileEntriesCompanion::insert("a", ProfileType::remote, true, "Fine", when));
    salvage.profiles.push_back(ProfileEntriesCompanion::insert("b", ProfileType::local, false, "", when));
    await(db().customStatement(QStringLiteral("SELECT 1")));
    EXPECT_THROW(await(restoreSalvage(db(), salvage)), InvalidDataException);
    closeDb();
    EXPECT_TRUE(profileIdsIn(path()).isEmpty());
}

// The "database" step without its screen: the prompt is answered at once.
class OpenDatabaseTest : public ::testing::Test {
protected:
    OpenDatabaseTest() { QDir().mkpath(library()); }

    QString library() const { return QDir(dir.path()).filePath(QStringLiteral("library")); }
    QString file() const { return QDir(library()).filePath(QStringLiteral("db.sqlite")); }
    QString configs() const { return QDir(dir.path()).filePath(QStringLiteral("support/configs")); }

    std::unique_ptr<platform::ProviderContainer> start() {
        auto container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(platformFoldersProvider, PlatformFolders{dir.filePath(QStringLiteral("support")),
                                                                                 dir.path(), library()}),
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(
                                            std::make_shared<MemoryKeyValueStore>()))});
        await(container->future(appDirectoriesProvider));
        return container;
    }

    platform::Unit open(platform::ProviderContainer& container, RestoreSalvage restore = restoreSalvage,
                        WipeProbe probe = {}) {
        asked = 0;
        return await(openDatabase(
            container, infraLogger(QStringLiteral("test")), clock,
            [this](platform::Error error) -> QCoro::Task<void> {
                ++asked;
                askedWith = error.message();
                problems.push_back(dbProblemOf(error.exception));
                if (onAsk)
                    onAsk();
                co_return;
            },
            std::move(restore), std::move(probe)));
    }

    QString inLibrary(const char* name) const { return QDir(library()).filePath(QString::fromLatin1(name)); }

    void writeNewer() {
        RawDb db(file());
        makeCurrent(db);
        db.exec(QStringLiteral("PRAGMA user_version = 8"));
        addProfile(db, QStringLiteral("p1"), true);
        addProfile(db, QStringLiteral("p2"), false);
        db.exec(QStringLiteral("INSERT INTO app_proxy_entries (mode, pkg_name) VALUES ('include', 'pkg')"));
    }

    // 1,000 profiles of about 200 bytes in 4096-byte pages: a few dozen leaf pages.
    QStringList writeThousand() {
        RawDb db(file());
        db.exec(QStringLiteral("PRAGMA page_size = 4096"));
        makeCurrent(db);
        db.exec(QStringLiteral("BEGIN"));
        QStringList all;
        for (int i = 0; i < 1000; ++i) {
            const QString id = QStringLiteral("p-%1").arg(i, 4, 10, QChar(u'0'));
            all << id;
            db.exec(QStringLiteral(R"(INSERT INTO profile_entries (id, type, active, name, url, last_update, support_url)
                VALUES ('%1', 'remote', %2, 'n%1', 'https://example.com/%1', '2024-01-02T03:04:05.000Z', '%3'))")
                        .arg(id, i == 0 ? QStringLiteral("1") : QStringLiteral("0"), QString(140, u'x')));
        }
        db.exec(QStringLiteral("COMMIT"));
        return all;
    }

    QTemporaryDir dir;
    testsupport::FakeClock clock;
    int asked = 0;
    QString askedWith;
    std::vector<DbProblem> problems;
    std::function<void()> onAsk;
};

// Damaged pages in the middle of the file pass "SELECT 1"; the open check reads every page, so the user is asked
// and the salvage brings back every row the damaged pages did not hold.
TEST_F(OpenDatabaseTest, damagedPagesInTheMiddleAreFoundAtOpenAndSalvaged) {
    const QStringList all = writeThousand();
    QByteArray bytes = readBytes(file());
    const QByteArray destroyed = destroyLeafPages(bytes, {10, 20, 30});
    ASSERT_FALSE(destroyed.isEmpty());
    writeBytes(file(), bytes);
    {
        RawDb check(file());
        EXPECT_EQ(check.value(QStringLiteral("SELECT 1")), "1");
    }

    auto container = start();
    open(*container);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(problems, std::vector{DbProblem::broken});
    EXPECT_TRUE(askedWith.contains(u"malformed")) << askedWith.toStdString();
    container.reset();

    QStringList expected;
    for (const auto& id : all) {
        if (!destroyed.contains(id.toLatin1()))
            expected << id;
    }
    EXPECT_GT(expected.size(), 900);
    EXPECT_EQ(profileIdsIn(file()), expected);
}

// A file another program holds is waited for (busy time-out), then reported as in use and never offered for
// wiping: once the user tried again it opens with every row.
TEST_F(OpenDatabaseTest, aLockedDatabaseIsInUseAndNeverWiped) {
    {
        RawDb db(file());
        makeCurrent(db);
        addProfile(db, QStringLiteral("p1"), true);
    }
    auto holder = std::make_unique<RawDb>(file());
    holder->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    onAsk = [&] { holder.reset(); };
    LogCapture log;
    auto container = start();
    open(*container);
    EXPECT_EQ(problems, std::vector{DbProblem::inUse});
    EXPECT_TRUE(log.contains("opening the database again, as the user chose"));
    EXPECT_FALSE(log.contains("wiping the database"));
    EXPECT_FALSE(QFile::exists(QDir(library()).filePath(QStringLiteral("db.broken.sqlite"))));
    container.reset();
    EXPECT_EQ(profileIdsIn(file()), QStringList{QStringLiteral("p1")});
}

// A folder where the file belongs cannot be wiped away by the client: the user is told and tries again.
TEST_F(OpenDatabaseTest, aFolderInPlaceOfTheFileIsNotOfferedAWipe) {
    ASSERT_TRUE(QDir().mkpath(file()));
    onAsk = [&] { QDir(file()).removeRecursively(); };
    auto container = start();
    open(*container);
    EXPECT_EQ(problems, std::vector{DbProblem::notAFile});
    EXPECT_TRUE(askedWith.contains(u"is a folder")) << askedWith.toStdString();
    EXPECT_TRUE(QFileInfo(file()).isFile());
    EXPECT_FALSE(QFile::exists(QDir(library()).filePath(QStringLiteral("db.broken.sqlite"))));
}

// A zero-byte file beside profile files would open as a new empty database and hide every profile: it is damaged,
// and the salvage lists the files. Without profile files it is simply a new database.
TEST_F(OpenDatabaseTest, aZeroByteFileBesideProfileFilesIsSalvaged) {
    writeBytes(file(), QByteArray());
    for (const auto* id : {"a", "b"})
        writeBytes(QDir(configs()).filePath(QString::fromLatin1(id) + QStringLiteral(".json")), "{}");
    auto container = start();
    open(*container);
    EXPECT_EQ(problems, std::vector{DbProblem::broken});
    EXPECT_TRUE(askedWith.contains(u"is empty while 2 profile files remain")) << askedWith.toStdString();
    container.reset();
    RawDb raw(file());
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, name FROM profile_entries ORDER BY rowid")),
              (std::vector<QStringList>{{"a", "Recovered 1"}, {"b", "Recovered 2"}}));
}

TEST_F(OpenDatabaseTest, aZeroByteFileAloneIsANewDatabase) {
    writeBytes(file(), QByteArray());
    auto container = start();
    open(*container);
    EXPECT_EQ(asked, 0);
    container.reset();
    EXPECT_EQ(RawDb(file()).userVersion(), 7);
}

// The rows hold every subscription link with its token.
TEST_F(DbDeleteFilesTest, theDatabaseAndItsJournalAreOwnerOnly) {
    const auto mode = [](const QString& path) { return QFile(path).permissions() & ~QFileDevice::ExeOwner; };
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                               QFileDevice::WriteUser;
    await(db().customStatement(QStringLiteral("PRAGMA journal_mode = PERSIST")));
    await(db().write(profileEntriesTable, [](SqlConnection& connection) {
        connection.execute(QStringLiteral(R"(INSERT INTO "app_proxy_entries" ("mode", "pkg_name") VALUES ('include', 'x'))"));
    }));
    EXPECT_EQ(mode(path()), ownerOnly);
    ASSERT_TRUE(QFile::exists(path() + QStringLiteral("-journal")));
    EXPECT_EQ(mode(path() + QStringLiteral("-journal")), ownerOnly);
    closeDb();

    // A file an older version left readable by everyone is made owner-only when it opens.
    QFile(path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                 QFileDevice::ReadGroup);
    await(db().customStatement(QStringLiteral("SELECT 1")));
    EXPECT_EQ(mode(path()), ownerOnly);
}

TEST_F(OpenDatabaseTest, aGoodDatabaseOpensWithoutAsking) {
    auto container = start();
    open(*container);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(container->read(lostProfilesNoticeProvider).has_value());
}

TEST_F(OpenDatabaseTest, aNewerDatabaseIsAskedAboutSalvagedWipedAndRestored) {
    writeNewer();
    writeBytes(QDir(configs()).filePath(QStringLiteral("orphan.json")), "{}");
    LogCapture log;
    auto container = start();
    open(*container);

    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedWith, "DbNewerThanAppException(db schema v8, app schema v7)");
    EXPECT_TRUE(log.contains("database is newer than this app: DbNewerThanAppException(db schema v8, app schema v7)"));
    EXPECT_TRUE(log.contains("wiping the database, as the user chose"));
    EXPECT_TRUE(log.contains("salvaged 3 profiles and 1 app proxy entries"));
    EXPECT_TRUE(QFile::exists(QDir(library()).filePath(QStringLiteral("db.broken.sqlite"))));
    container.reset();

    RawDb raw(file());
    EXPECT_EQ(raw.userVersion(), 7);
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, name, active FROM profile_entries ORDER BY rowid")),
              (std::vector<QStringList>{{"p1", "p1", "1"}, {"p2", "p2", "0"}, {"orphan", "Recovered 1", "0"}}));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT pkg_name FROM app_proxy_entries")), "pkg");
}

TEST_F(OpenDatabaseTest, aFailedRestoreKeepsTheCopyAndSaysSoNowAndOnTheNextStart) {
    writeNewer();
    LogCapture log;
    {
        auto container = start();
        open(*container, [](Db&, DbSalvage) -> QCoro::Task<void> {
            throw std::runtime_error("disk full");
            co_return;
        });
        EXPECT_TRUE(log.contains("adding back the salvaged profiles failed"));
        const auto notice = container->read(lostProfilesNoticeProvider);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->profiles, 2);
        // Kept under a name no later wipe replaces, with the rows in it.
        EXPECT_TRUE(QFileInfo(notice->copy).fileName().startsWith(u"db.broken-"));
        EXPECT_EQ(profileIdsIn(notice->copy), (QStringList{"p1", "p2"}));
        EXPECT_FALSE(QFile::exists(QDir(library()).filePath(QStringLiteral("db.broken.sqlite"))));
    }
    log.lines.clear();

    auto next = start();
    open(*next);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(log.contains("profiles were lost when the saved data was wiped"));
    ASSERT_TRUE(next->read(lostProfilesNoticeProvider).has_value());

    // Without a root that shows toasts the note waits; with one, the user is told once and the note goes.
    announceLostProfiles(*next);
    EXPECT_TRUE(next->read(lostProfilesNoticeProvider).has_value());
    await(next->future(translationsProvider));
    RecordingMessenger messenger;
    next->read(appScaffoldMessengerKeyProvider)->attach(&messenger);
    announceLostProfiles(*next);
    next->read(appScaffoldMessengerKeyProvider)->detach(&messenger);
    EXPECT_EQ(messenger.shown, (QStringList{"Some profiles couldn't be added back after the saved data was wiped. "
                                            "A copy of the old data was kept."}));
    EXPECT_EQ(messenger.type, NotificationType::error);
    EXPECT_FALSE(next->read(lostProfilesNoticeProvider).has_value());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(LostProfiles::markerPath(file())); }));
    // The dismissal resumes on the worker's answer; one more round trip through the worker lets it finish first.
    const std::shared_ptr<Db> db = next->read(dbProvider);
    await(db->offline<platform::Unit>([] { return platform::unit; }));
}

// A db.sqlite that is gone while profile files remain would open as a new empty database (and the next start's sweep
// would take the files once one profile was added): it is treated as the zero-byte file, and the salvage lists them.
TEST_F(OpenDatabaseTest, aMissingFileBesideProfileFilesIsSalvaged) {
    for (const auto* id : {"a", "b", "c"})
        writeBytes(QDir(configs()).filePath(QString::fromLatin1(id) + QStringLiteral(".json")), "{}");
    auto container = start();
    open(*container);
    EXPECT_EQ(problems, std::vector{DbProblem::broken});
    EXPECT_TRUE(askedWith.contains(u"is missing while 3 profile files remain")) << askedWith.toStdString();
    container.reset();
    RawDb raw(file());
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, name FROM profile_entries ORDER BY rowid")),
              (std::vector<QStringList>{{"a", "Recovered 1"}, {"b", "Recovered 2"}, {"c", "Recovered 3"}}));
    EXPECT_EQ(QDir(configs()).entryList(QDir::Files).size(), 3);
}

// With no database file there is nothing to copy: a failed restore leaves the profile files, and the user is not told
// of a copy that was never made.
TEST_F(OpenDatabaseTest, aFailedRestoreWithoutADatabaseFileClaimsNoCopy) {
    for (const auto* id : {"a", "b"})
        writeBytes(QDir(configs()).filePath(QString::fromLatin1(id) + QStringLiteral(".json")), "{}");
    auto container = start();
    open(*container, [](Db&, DbSalvage) -> QCoro::Task<void> {
        throw std::runtime_error("disk full");
        co_return;
    });
    const auto notice = container->read(lostProfilesNoticeProvider);
    ASSERT_TRUE(notice.has_value());
    EXPECT_FALSE(notice->copyKept);
    EXPECT_TRUE(QFileInfo(notice->copy).isDir()) << notice->copy.toStdString();
    EXPECT_EQ(QDir(configs()).entryList(QDir::Files).size(), 2);

    await(container->future(translationsProvider));
    RecordingMessenger messenger;
    container->read(appScaffoldMessengerKeyProvider)->attach(&messenger);
    announceLostProfiles(*container);
    container->read(appScaffoldMessengerKeyProvider)->detach(&messenger);
    EXPECT_EQ(messenger.shown, (QStringList{"Some profiles couldn't be added back after the saved data was wiped. "
                                            "Their profile files are still in the profiles folder."}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(LostProfiles::markerPath(file())); }));
    const std::shared_ptr<Db> db = container->read(dbProvider);
    await(db->offline<platform::Unit>([] { return platform::unit; }));
}

// What keeps the wipe's copy from being made, and how the user makes room again.
struct CopyFault {
    const char* name;
    // Before the database is written; false skips the case.
    std::function<bool(const QString& library)> prepare;
    std::function<void(const QString& library)> block;
    std::function<void(const QString& library)> unblock;
    std::function<void(const QString& library)> cleanUp;
};

QString brokenCopyIn(const QString& library) {
    return QDir(library).filePath(QStringLiteral("db.broken.sqlite"));
}

// Fills the file system of `folder` up to all but `spare` bytes.
void fillUpTo(const QString& folder, qint64 spare) {
    struct statvfs info {};
    ASSERT_EQ(::statvfs(QFile::encodeName(folder).constData(), &info), 0);
    const qint64 free = static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    filler.write(QByteArray(std::max<qint64>(0, free - spare), 'f'));
    filler.close();
}

const CopyFault copyFaults[] = {
    {"aFolderInTheCopysPlace", [](const QString&) { return true; },
     [](const QString& library) { QDir().mkpath(brokenCopyIn(library) + QStringLiteral("/kept")); },
     [](const QString& library) { QDir(brokenCopyIn(library)).removeRecursively(); }, [](const QString&) {}},
    // A real full disk: a small file system of its own (needs the right to mount, as root in CI).
    {"aFullDisk",
     [](const QString& library) {
         return ::mount("tmpfs", QFile::encodeName(library).constData(), "tmpfs", 0, "size=256k") == 0;
     },
     [](const QString& library) { fillUpTo(library, 8192); },
     [](const QString& library) { QFile::remove(QDir(library).filePath(QStringLiteral("filler"))); },
     [](const QString& library) { ::umount2(QFile::encodeName(library).constData(), MNT_DETACH); }},
};

class WipeCopyTest : public OpenDatabaseTest, public testing::WithParamInterface<CopyFault> {};

// A confirmed wipe never deletes the database unless its copy is whole: when the copy cannot be made the wipe stops,
// the prompt says there is no room, and trying again (after making room) wipes with the copy kept.
TEST_P(WipeCopyTest, aWipeWhoseCopyFailsDeletesNothingAndSaysSo) {
    const CopyFault& fault = GetParam();
    if (!fault.prepare(library()))
        GTEST_SKIP() << "cannot mount a small file system here";
    struct CleanUp {
        std::function<void()> run;
        ~CleanUp() { run(); }
    } cleanUp{[&] { fault.cleanUp(library()); }};
    writeNewer();
    fault.block(library());
    QStringList idsWhenStopped;
    bool copyWhenStopped = true;
    onAsk = [&] {
        if (problems.back() != DbProblem::noCopy)
            return;
        idsWhenStopped = profileIdsIn(file());
        copyWhenStopped = QFileInfo(brokenCopyIn(library())).isFile();
        fault.unblock(library());
    };
    LogCapture log;
    auto container = start();
    open(*container);

    EXPECT_EQ(problems, (std::vector{DbProblem::newer, DbProblem::noCopy}));
    EXPECT_TRUE(askedWith.contains(u"db.broken.sqlite")) << askedWith.toStdString();
    EXPECT_TRUE(log.contains("the wipe stopped before deleting anything"));
    // When the user was told, the database was as it had been and no copy was claimed.
    EXPECT_EQ(idsWhenStopped, (QStringList{"p1", "p2"}));
    EXPECT_FALSE(copyWhenStopped);
    container.reset();
    EXPECT_EQ(profileIdsIn(brokenCopyIn(library())), (QStringList{"p1", "p2"}));
    EXPECT_EQ(profileIdsIn(file()), (QStringList{"p1", "p2"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, WipeCopyTest, testing::ValuesIn(copyFaults),
                         [](const testing::TestParamInfo<CopyFault>& info) { return std::string(info.param.name); });

// A wipe that stops where a kill stops it (the probe throws at that step; nothing of the wipe runs after it).
struct Killed {};

struct KillPoint {
    const char* name;
    WipeStep step;
    // What else the kill leaves behind at that step.
    std::function<void(const QString& library)> leave;
};

const KillPoint killPoints[] = {
    {"afterTheCopy", WipeStep::copied, [](const QString&) {}},
    {"afterTheSalvage", WipeStep::salvaged, [](const QString&) {}},
    {"withTheNewDatabaseEmpty", WipeStep::built, [](const QString&) {}},
    // Rows written into the new database before the kill, which the finished wipe must not keep.
    {"whileTheNewDatabaseIsFilled", WipeStep::built,
     [](const QString& library) {
         RawDb building(QDir(library).filePath(QStringLiteral("db.wipe.sqlite")));
         addProfile(building, QStringLiteral("half-written"), false);
     }},
    {"withTheNewDatabaseFilled", WipeStep::filled, [](const QString&) {}},
    {"afterTheRename", WipeStep::inPlace, [](const QString&) {}},
};

class WipeKillTest : public OpenDatabaseTest, public testing::WithParamInterface<KillPoint> {};

// Until the new database is complete the old file stays as it was, and the next start finishes the wipe from the
// copy without asking again: every row comes back, the copy stays whole, and nothing of the attempt is left.
TEST_P(WipeKillTest, theNextStartFinishesTheWipeFromItsCopy) {
    const KillPoint& kill = GetParam();
    writeNewer();
    const QByteArray old = readBytes(file());
    {
        auto container = start();
        EXPECT_THROW(open(*container, restoreSalvage,
                          [&](WipeStep step) {
                              if (step != kill.step)
                                  return;
                              kill.leave(library());
                              throw Killed{};
                          }),
                     Killed);
        EXPECT_EQ(asked, 1);
    }
    if (kill.step != WipeStep::inPlace)
        EXPECT_EQ(readBytes(file()), old) << "the old file is replaced only by a complete new one";
    ASSERT_TRUE(QFile::exists(inLibrary("db.wipe.json")));

    LogCapture log;
    auto next = start();
    open(*next);
    EXPECT_EQ(asked, 0) << "the user already confirmed";
    EXPECT_TRUE(log.contains("finishing the wipe of the saved data that was cut short"));
    next.reset();

    EXPECT_EQ(profileIdsIn(file()), (QStringList{"p1", "p2"}));
    EXPECT_EQ(RawDb(file()).value(QStringLiteral("SELECT pkg_name FROM app_proxy_entries")), "pkg");
    EXPECT_EQ(readBytes(inLibrary("db.broken.sqlite")), old);
    for (const auto* left : {"db.wipe.json", "db.wipe.sqlite", "db.wipe.sqlite-journal", "db.broken-2.sqlite"})
        EXPECT_FALSE(QFile::exists(inLibrary(left))) << left;
}

INSTANTIATE_TEST_SUITE_P(Cases, WipeKillTest, testing::ValuesIn(killPoints),
                         [](const testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

// A wipe of a file that is worse than the copy an earlier wipe kept (here emptied to zero bytes, as an interrupted
// wipe used to leave it) keeps both: the earlier copy is never replaced by a smaller or unreadable one.
TEST_F(OpenDatabaseTest, aWorseFileNeverReplacesTheEarlierCopy) {
    {
        RawDb earlier(inLibrary("db.broken.sqlite"));
        makeCurrent(earlier);
        addProfile(earlier, QStringLiteral("p1"), true);
    }
    const QByteArray earlier = readBytes(inLibrary("db.broken.sqlite"));
    writeBytes(file(), QByteArray());
    writeBytes(QDir(configs()).filePath(QStringLiteral("p1.json")), "{}");
    auto container = start();
    open(*container);
    EXPECT_EQ(problems, std::vector{DbProblem::broken});
    container.reset();
    EXPECT_EQ(readBytes(inLibrary("db.broken.sqlite")), earlier);
    EXPECT_TRUE(QFileInfo(inLibrary("db.broken-2.sqlite")).isFile());
    EXPECT_EQ(profileIdsIn(file()), QStringList{QStringLiteral("p1")});
}

// What keeps the salvage from reading the old data: its private copy goes to the temporary folder.
struct SalvageFault {
    const char* name;
    // Makes the temporary folder unusable; false skips the case.
    std::function<bool(const QString& temporary)> block;
    std::function<void(const QString& temporary)> cleanUp;
};

const SalvageFault salvageFaults[] = {
    {"aFullTemporaryFolder",
     [](const QString& temporary) {
         QDir().mkpath(temporary);
         if (::mount("tmpfs", QFile::encodeName(temporary).constData(), "tmpfs", 0, "size=256k") != 0)
             return false;
         fillUpTo(temporary, 4096);
         return true;
     },
     [](const QString& temporary) { ::umount2(QFile::encodeName(temporary).constData(), MNT_DETACH); }},
    {"aFileInPlaceOfTheTemporaryFolder",
     [](const QString& temporary) {
         writeBytes(temporary, "not a folder");
         return true;
     },
     [](const QString&) {}},
};

class SalvageReadTest : public OpenDatabaseTest, public testing::WithParamInterface<SalvageFault> {};

// A salvage that cannot read is not a salvage of no rows: the wipe stops with the old file as it was and says so,
// and once the user made room, trying again brings every row back.
TEST_P(SalvageReadTest, aSalvageThatCannotReadStopsTheWipeAndSaysSo) {
    const SalvageFault& fault = GetParam();
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    if (!fault.block(temporary))
        GTEST_SKIP() << "cannot mount a small file system here";
    const QByteArray before = qgetenv("TMPDIR");
    struct Restore {
        std::function<void()> run;
        ~Restore() { run(); }
    } restore{[&] {
        qputenv("TMPDIR", before);
        fault.cleanUp(temporary);
    }};
    qputenv("TMPDIR", QFile::encodeName(temporary));
    writeNewer();
    const QByteArray old = readBytes(file());
    QByteArray whenStopped;
    onAsk = [&] {
        if (problems.back() != DbProblem::noSalvage)
            return;
        whenStopped = readBytes(file());
        qputenv("TMPDIR", before);
    };
    LogCapture log;
    auto container = start();
    open(*container);
    EXPECT_EQ(problems, (std::vector{DbProblem::newer, DbProblem::noSalvage}));
    EXPECT_TRUE(log.contains("the wipe stopped before replacing anything: the old data could not be read"));
    EXPECT_TRUE(askedWith.contains(u"could not be read")) << askedWith.toStdString();
    EXPECT_EQ(whenStopped, old);
    container.reset();
    EXPECT_EQ(profileIdsIn(file()), (QStringList{"p1", "p2"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SalvageReadTest, testing::ValuesIn(salvageFaults),
                         [](const testing::TestParamInfo<SalvageFault>& info) { return std::string(info.param.name); });

// A database that cannot be written (an older file without write permission, which fails at its first change, or a
// folder that refuses SQLite's journal) is not damaged: it is never offered a wipe; the user is told and tries again.
struct ReadOnlyCase {
    const char* name;
    std::function<void(RefusingVfs& vfs, const QString& file)> refuse;
};

class ReadOnlyDatabaseTest : public OpenDatabaseTest, public testing::WithParamInterface<ReadOnlyCase> {
protected:
    RefusingVfs vfs; // before the container, which must close its connections first
};

TEST_P(ReadOnlyDatabaseTest, isNeverOfferedAWipe) {
    {
        // An older file: without the name index a newer version adds at its first open.
        RawDb db(file());
        makeCurrent(db);
        addProfile(db, QStringLiteral("p1"), true);
    }
    GetParam().refuse(vfs, file());
    onAsk = [&] { vfs.allowAll(); };
    LogCapture log;
    {
        auto container = start();
        open(*container);
        EXPECT_EQ(problems, std::vector{DbProblem::notWritable});
        EXPECT_TRUE(askedWith.contains(u"can not be written")) << askedWith.toStdString();
        EXPECT_TRUE(log.contains("opening the database again, as the user chose"));
        EXPECT_FALSE(log.contains("wiping the database"));
    }
    EXPECT_FALSE(QFile::exists(brokenCopyIn(library())));
    EXPECT_EQ(profileIdsIn(file()), QStringList{QStringLiteral("p1")});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyDatabaseTest,
    testing::Values(ReadOnlyCase{"aReadOnlyOlderFile", [](RefusingVfs& vfs, const QString& file) { vfs.readOnlyFile(file); }},
                    ReadOnlyCase{"aFolderThatRefusesJournals",
                                 [](RefusingVfs& vfs, const QString& file) {
                                     vfs.refuseJournalsIn(QFileInfo(file).absolutePath());
                                 }}),
    [](const testing::TestParamInfo<ReadOnlyCase>& info) { return std::string(info.param.name); });

} // namespace
