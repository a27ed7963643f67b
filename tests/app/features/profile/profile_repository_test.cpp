#include "../../core/db/db_test_support.h"
#include "async/first_value.h"
#include "core/directories/app_directories.h"
#include "core/http_client/http_client_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "fake_http_server.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_data_providers.h"
#include "features/profile/data/profile_files.h"
#include "features/profile/data/profile_repository.h"
#include "features/settings/data/config_option_data_providers.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using dbtest::await;

namespace {

// Takes whatever it is told; copies validated content to the profile file as the core does.
class FakeCore final : public ProfileCore {
public:
    Task<platform::Unit> changeOptions(SingboxConfigOption options) override {
        return [this, options]() -> QCoro::Task<platform::Result<platform::Unit, QString>> {
            changedOptions.push_back(options);
            co_return platform::unit;
        };
    }
    Task<platform::Unit> validateConfigByPath(QString configPath, QString tempPath) override {
        return [this, configPath, tempPath]() -> QCoro::Task<platform::Result<platform::Unit, QString>> {
            ++validations;
            if (throwing)
                throw std::runtime_error("the call broke");
            if (rejection)
                co_return std::unexpected(*rejection);
            QFile::remove(configPath);
            QFile::copy(tempPath, configPath);
            co_return platform::unit;
        };
    }
    Task<QString> generateFullConfigByPath(QString) override {
        return []() -> QCoro::Task<platform::Result<QString, QString>> { co_return u"{}"_s; };
    }

    std::optional<QString> rejection;
    bool throwing = false;
    int validations = 0;
    std::vector<SingboxConfigOption> changedOptions;
};

const QByteArray subscription = "vless://0b1c@example.com:443?type=tcp#Work\n";

class ProfileRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override { makeContainer(false); }
    void TearDown() override {
        await(container->read(dbProvider)->close());
        container.reset();
    }

    void makeContainer(bool connectionRunning) {
        const QString folder = dir.path();
        container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(platformFoldersProvider, PlatformFolders{folder, folder, folder}),
            platform::overrideWithValue(httpClientProvider,
                                        std::make_shared<AppHttpClient>(std::chrono::seconds(15), u"test"_s)),
            platform::overrideWithValue(profileCoreProvider, std::shared_ptr<ProfileCore>(core)),
            platform::overrideWithValue(serviceRunningProvider, connectionRunning),
        });
    }

    ProfileRepository& repository() { return *await(container->future(profileRepositoryProvider)); }
    ProfileDataSource& dao() { return *container->read(profileDataSourceProvider); }
    QString configs() const { return QDir(dir.path()).filePath(u"configs"_s); }
    QStringList files() const { return QDir(configs()).entryList(QDir::Files); }
    std::vector<ProfileEntry> rows() {
        return await(platform::firstValue(dao().watchAll(ProfilesSort::name, SortMode::ascending)));
    }
    template <typename T> platform::Result<T, ProfileFailure> run(const ProfileRepository::Task<T>& task) {
        return await(task());
    }

    QTemporaryDir dir;
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    testsupport::FakeHttpServer server{[](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse response;
        response.body = subscription;
        return response;
    }};
    std::unique_ptr<platform::ProviderContainer> container;
};

TEST_F(ProfileRepositoryTest, ContentTheCoreRejectsLeavesNoRowAndNoTemporaryFile) {
    core->rejection = u"bad outbound"_s;
    const auto result = run(repository().upsertRemote(server.url(u"/sub"_s)));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ProfileFailure::invalidConfig(u"bad outbound"_s));
    EXPECT_EQ(core->validations, 1);
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(files().isEmpty()) << files().join(u", "_s).toStdString();
}

TEST_F(ProfileRepositoryTest, ANewProfileBecomesTheActiveOne) {
    const auto local = run(repository().addLocal(QString::fromUtf8(subscription)));
    ASSERT_TRUE(local);
    ASSERT_TRUE(run(repository().upsertRemote(server.url(u"/sub"_s))));
    const auto all = rows();
    ASSERT_EQ(all.size(), 2u);
    for (const auto& row : all) {
        EXPECT_EQ(row.active, row.id != *local) << row.toString().toStdString();
        EXPECT_TRUE(QFile::exists(QDir(configs()).filePath(row.id + u".json"_s)));
    }
    EXPECT_EQ(files().size(), 2); // no temporary file left
}

TEST_F(ProfileRepositoryTest, ACoreCallThatThrowsIsAFailureNotAnError) {
    core->throwing = true;
    const auto result = run(repository().upsertRemote(server.url(u"/sub"_s)));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is<ProfileUnexpectedFailure>()) << result.error().toString().toStdString();
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(rows().empty());
}

TEST_F(ProfileRepositoryTest, AddLocalWrapsTheRejectionInAnUnexpectedFailure) {
    core->rejection = u"no outbounds"_s;
    const auto result = run(repository().addLocal(u"garbage"_s));
    ASSERT_FALSE(result);
    const auto* unexpected = std::get_if<ProfileUnexpectedFailure>(&result.error().value());
    ASSERT_NE(unexpected, nullptr);
    try {
        std::rethrow_exception(unexpected->error);
    } catch (const ProfileFailure& inner) {
        EXPECT_EQ(inner, ProfileFailure::invalidConfig(u"no outbounds"_s));
    } catch (...) {
        ADD_FAILURE() << "another error inside";
    }
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(ProfileRepositoryTest, ValidatingAnotherProfileGivesTheRunningCoreBackTheActiveOptions) {
    TearDown();
    makeContainer(true);
    const auto active = run(repository().addLocal(QString::fromUtf8(subscription)));
    ASSERT_TRUE(active);
    // Refreshing the active profile itself keeps its fresh options.
    core->changedOptions.clear();
    const auto entity = run(repository().getById(*active));
    ASSERT_TRUE(entity && *entity);
    ASSERT_TRUE(run(repository().offlineUpdate(**entity, QString::fromUtf8(subscription))));
    EXPECT_EQ(core->changedOptions.size(), 1u);

    // Validating content for another profile: its options first, then the active profile's again.
    core->changedOptions.clear();
    const QString other = QDir(configs()).filePath(u"other.json"_s);
    const QString otherTemp = QDir(configs()).filePath(u"other.tmp.json"_s);
    QFile temp(otherTemp);
    ASSERT_TRUE(temp.open(QIODevice::WriteOnly));
    temp.write(subscription);
    temp.close();
    const QString otherOverride = u"{}"_s;
    ASSERT_TRUE(run(repository().validateConfig(other, otherTemp, otherOverride)));
    ASSERT_EQ(core->changedOptions.size(), 2u);
    const auto options = container->read(configOptionRepositoryProvider);
    EXPECT_EQ(core->changedOptions[0], *options->fullOptionsOverrided(otherOverride));
    EXPECT_EQ(core->changedOptions[1], *options->fullOptionsOverrided(ProfileParser::profileOverride(
                                           (*entity)->populatedHeaders(), (*entity)->userOverride())));
}

TEST_F(ProfileRepositoryTest, DeletingAProfileWhoseFileIsMissingSucceeds) {
    const auto id = run(repository().addLocal(QString::fromUtf8(subscription)));
    ASSERT_TRUE(id);
    ASSERT_TRUE(QFile::remove(QDir(configs()).filePath(*id + u".json"_s)));
    EXPECT_TRUE(run(repository().deleteById(*id, true)));
    EXPECT_TRUE(rows().empty());
}

TEST_F(ProfileRepositoryTest, ReadsAndEditsStoredProfiles) {
    const auto id = run(repository().addLocal(QString::fromUtf8(subscription)));
    ASSERT_TRUE(id);
    EXPECT_EQ(run(repository().getRawConfig(*id)), QString::fromUtf8(subscription));
    EXPECT_FALSE(run(repository().getRawConfig(u"missing"_s)));
    ASSERT_TRUE(run(repository().setPinned(*id, true)));
    EXPECT_TRUE(rows().front().pinned);
    // A profile deleted meanwhile is not found and gets no file.
    const auto entity = run(repository().getById(*id));
    ASSERT_TRUE(run(repository().deleteById(*id, true)));
    const auto updated = run(repository().offlineUpdate(**entity, u"new"_s));
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error(), ProfileFailure::notFound());
    EXPECT_TRUE(files().isEmpty());
}

// The validated file of a new profile whose row could not be written holds its credentials and belongs to
// nothing: it goes with the failed insert.
TEST_F(ProfileRepositoryTest, AFailedInsertLeavesNoProfileFile) {
    run(repository().init());
    dbtest::RawDb(QDir(dir.path()).filePath(u"db.sqlite"_s))
        .exec(u"CREATE TRIGGER refuse BEFORE INSERT ON profile_entries BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);

    const auto remote = run(repository().upsertRemote(server.url(u"/sub"_s)));
    ASSERT_FALSE(remote);
    EXPECT_TRUE(remote.error().is<ProfileUnexpectedFailure>()) << remote.error().toString().toStdString();
    const auto local = run(repository().addLocal(QString::fromUtf8(subscription)));
    ASSERT_FALSE(local);

    EXPECT_EQ(core->validations, 2);
    EXPECT_TRUE(files().isEmpty()) << files().join(u", "_s).toStdString();
    EXPECT_TRUE(rows().empty());
}

// A server that stays silent, and twelve inner links that do, hold an add only until its one deadline; the end
// reads as a server that did not answer in time. Cancel ends it as the user's cancel, deadline or not.
TEST_F(ProfileRepositoryTest, AnAddEndsAtItsDeadlineOrAtCancel) {
    server.setHandler([this](const testsupport::FakeHttpRequest& request) {
        if (request.target == "/links") {
            QByteArray lines;
            for (int i = 0; i < 12; ++i)
                lines += server.url(u"/silent/%1"_s.arg(i)).toUtf8() + '\n';
            testsupport::FakeHttpResponse response;
            response.body = lines;
            return response;
        }
        testsupport::FakeHttpResponse silent;
        silent.neverAnswer = true;
        return silent;
    });
    for (const QString& path : {u"/silent"_s, u"/links"_s}) {
        const auto timedOut = run(repository().upsertRemote(server.url(path), {.deadline = std::chrono::milliseconds(400)}));
        ASSERT_FALSE(timedOut) << path.toStdString();
        const auto* failure = std::get_if<ProfileDownloadFailure>(&timedOut.error().value());
        ASSERT_TRUE(failure) << timedOut.error().toString().toStdString();
        EXPECT_EQ(failure->problem, DownloadProblem::timeout);

        HttpCancelToken token;
        QTimer::singleShot(200, [token]() mutable { token.cancel(); });
        const auto cancelled = run(repository().upsertRemote(server.url(path), {.cancelToken = token}));
        ASSERT_FALSE(cancelled) << path.toStdString();
        EXPECT_TRUE(std::holds_alternative<ProfileCancelByUserFailure>(cancelled.error().value()))
            << cancelled.error().toString().toStdString();
    }
    EXPECT_EQ(core->validations, 0);
    EXPECT_TRUE(rows().empty());
}

// What killed operations of earlier runs left (temporary files, profile files without a row) goes at start-up;
// files of this run and files with a row stay.
TEST_F(ProfileRepositoryTest, TheStartUpSweepRemovesLeftoversOfEarlierRuns) {
    {
        dbtest::RawDb raw(QDir(dir.path()).filePath(u"db.sqlite"_s));
        raw.exec(ProfileEntries::createStatement());
        raw.exec(AppProxyEntries::createStatement());
        raw.exec(u"PRAGMA user_version = 7"_s);
        raw.exec(u"INSERT INTO profile_entries (id, type, active, name, last_update) "
                 "VALUES ('stored', 'local', 1, 'Stored', '2024-01-02T03:04:05.000Z')"_s);
    }
    QDir().mkpath(configs());
    const QDateTime earlier = ProfileFiles::runStarted().addSecs(-3600);
    for (const auto* name : {"stored.json", "killed.tmp.json", "orphan.json", "fresh.json", "fresh.tmp.json"}) {
        QFile file(QDir(configs()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        ASSERT_TRUE(file.flush()); // so that closing writes nothing more, which would touch the time again
        if (!QByteArray(name).startsWith("fresh")) {
            ASSERT_TRUE(file.setFileTime(earlier, QFileDevice::FileModificationTime));
        }
    }
    dbtest::LogCapture log;
    ASSERT_TRUE(run(repository().init()));

    QStringList left = files();
    left.sort();
    // orphan.json is older than the database file: no operation on this database left it, so it stays.
    EXPECT_EQ(left, (QStringList{u"fresh.json"_s, u"fresh.tmp.json"_s, u"orphan.json"_s, u"stored.json"_s}));
    EXPECT_TRUE(log.contains(u"removed a file an interrupted operation left behind: killed.tmp.json"_s));
    EXPECT_FALSE(log.contains(u"orphan.json"_s));
}

// Which row-less profile files the sweep takes: only those written since the database file was created (an add
// killed between the file and its row), never those older than it (the only copy of a lost database's profiles).
TEST(ProfileFilesSweepTest, OrphansOlderThanTheDatabaseStay) {
    QTemporaryDir dir;
    const QDateTime runStart = QDateTime::currentDateTimeUtc();
    const QDateTime created = runStart.addSecs(-3600);
    const auto write = [&](const char* name, QDateTime when) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    };
    write("before.json", created.addSecs(-60));
    write("since.json", created.addSecs(60));
    write("stored.json", created.addSecs(60));
    const struct {
        const char* name;
        std::optional<QDateTime> orphansSince;
        QStringList removed;
    } cases[] = {{"created time known", created, {u"since.json"_s}}, {"created time unknown", std::nullopt, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList removed =
            dbtest::await(ProfileFiles::sweep(dir.path(), {u"stored"_s}, runStart, c.orphansSince));
        EXPECT_EQ(removed, c.removed);
        EXPECT_TRUE(QFile::exists(dir.filePath(u"before.json"_s)));
        EXPECT_TRUE(QFile::exists(dir.filePath(u"stored.json"_s)));
    }
}

// Beside an empty table the profile files are the only copy of the profiles (a lost database): they stay.
TEST_F(ProfileRepositoryTest, TheSweepKeepsProfileFilesBesideAnEmptyTable) {
    QDir().mkpath(configs());
    QFile file(QDir(configs()).filePath(u"only-copy.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.setFileTime(ProfileFiles::runStarted().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    ASSERT_TRUE(run(repository().init()));
    EXPECT_EQ(files(), QStringList{u"only-copy.json"_s});
}

// The list arrives mapped from the database's worker with what changed: a profile changed in place names its row,
// so a list model updates that row alone; rows that come or go are a reset.
TEST_F(ProfileRepositoryTest, ListUpdatesNameTheRowsThatChanged) {
    const auto first = run(repository().addLocal(QString::fromUtf8(subscription)));
    const auto second = run(repository().addLocal(QString::fromUtf8(subscription)));
    ASSERT_TRUE(first && second);
    std::vector<ProfileRepository::Update> updates;
    auto subscription = repository().watchAllUpdates(ProfilesSort::name, SortMode::ascending)
                            .listen([&](const ProfileRepository::Update& update) { updates.push_back(update); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return updates.size() == 1; }));
    ASSERT_TRUE(updates[0].list.has_value());
    ASSERT_EQ(updates[0].list->size(), 2u);
    EXPECT_TRUE(updates[0].change.reset);

    // The inactive one (second in the list) gets a saved choice: its row alone changed.
    UserOverride choice;
    choice.keepTop = 3;
    ASSERT_TRUE(run(repository().setUserOverride(*first, choice)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return updates.size() == 2; }));
    EXPECT_EQ(updates[1].change, (ProfileListChange{false, {1}, {}}));
    EXPECT_EQ((*updates[1].list)[1].userOverride(), choice);

    ASSERT_TRUE(run(repository().deleteById(*first, false)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return updates.size() == 3; }));
    EXPECT_TRUE(updates[2].change.reset);
    EXPECT_EQ(updates[2].list->size(), 1u);
}

// A listed profile's saved choices are read when something asks for them, not for the list; a later list shares
// every unchanged row with the one before, so only the changed row is new.
TEST_F(ProfileRepositoryTest, ListsReadSavedChoicesOnlyWhenAskedAndShareUnchangedRows) {
    std::vector<QString> ids;
    for (int i = 0; i < 3; ++i) {
        const auto id = run(repository().addLocal(QString::fromUtf8(subscription)));
        ASSERT_TRUE(id);
        ids.push_back(*id);
    }
    UserOverride choice;
    choice.keepTop = 3;
    ASSERT_TRUE(run(repository().setUserOverride(ids[0], choice)));
    std::vector<ProfileRepository::Update> updates;
    auto listening = repository().watchAllUpdates(ProfilesSort::name, SortMode::ascending)
                         .listen([&](const ProfileRepository::Update& update) { updates.push_back(update); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return updates.size() == 1; }));
    const auto rowOf = [](const ProfileRepository::Update& update, const QString& id) -> const ProfileEntity& {
        return *std::find_if(update.list->begin(), update.list->end(), [&](const auto& p) { return p.id() == id; });
    };
    const LocalProfileEntity* listed = rowOf(updates[0], ids[0]).local();
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(listed->userOverride.unread());
    EXPECT_TRUE(listed->populatedHeaders.unread());

    ProfileEntriesCompanion rename;
    rename.name = u"renamed"_s;
    await(dao().edit(ids[1], rename));
    ASSERT_TRUE(testsupport::waitUntil([&] { return updates.size() == 2; }));
    for (const QString& id : ids)
        EXPECT_EQ(rowOf(updates[1], id).sharesWith(rowOf(updates[0], id)), id != ids[1]) << id.toStdString();
    // Comparing the lists read nothing; asking does, once, for every list that shares the row.
    EXPECT_TRUE(listed->userOverride.unread());
    EXPECT_EQ(rowOf(updates[1], ids[0]).userOverride(), choice);
    EXPECT_FALSE(listed->userOverride.unread());
    EXPECT_TRUE(listed->populatedHeaders.unread());
}

// A rename that the name sort answers by moving the row is one row move, its row numbered in the new list changed.
TEST_F(ProfileRepositoryTest, ARenameThatMovesARowIsOneMove) {
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run(repository().addLocal(QString::fromUtf8(subscription))));
    std::vector<ProfileRepository::Update> updates;
    auto subscription = repository().watchAllUpdates(ProfilesSort::name, SortMode::ascending)
                            .listen([&](const ProfileRepository::Update& update) { updates.push_back(update); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return updates.size() == 1; }));
    ASSERT_EQ(updates[0].list->size(), 3u);

    // The active profile stays on top; the last one, renamed to sort first by name, comes right below it.
    const QString last = (*updates[0].list)[2].id();
    ProfileEntriesCompanion rename;
    rename.name = u"0 first by name"_s;
    await(dao().edit(last, rename));
    ASSERT_TRUE(testsupport::waitUntil([&] { return updates.size() == 2; }));
    EXPECT_EQ((*updates[1].list)[1].id(), last);
    EXPECT_EQ(updates[1].change, (ProfileListChange{false, {1}, ProfileRowMove{2, 1}}));
}

// Which list changes are one row move: the row's places, numbered before and after; anything else is none.
TEST(ProfileListChangeTest, OneMovedRowIsFoundAndAnythingElseIsNot) {
    const auto listOf = [](const QString& ids) {
        std::vector<ProfileEntity> list;
        for (const QChar id : ids) {
            LocalProfileEntity profile;
            profile.id = id;
            profile.name = id;
            list.emplace_back(profile);
        }
        return list;
    };
    struct Case {
        QString before, after;
        std::optional<ProfileRowMove> move;
    };
    const Case cases[] = {
        {u"abcde"_s, u"abcde"_s, std::nullopt},
        {u"abcde"_s, u"bcdea"_s, ProfileRowMove{0, 4}},
        {u"abcde"_s, u"eabcd"_s, ProfileRowMove{4, 0}},
        {u"abcde"_s, u"acdbe"_s, ProfileRowMove{1, 3}},
        {u"abcde"_s, u"adbce"_s, ProfileRowMove{3, 1}},
        {u"abcde"_s, u"bacde"_s, ProfileRowMove{0, 1}},
        {u"abcde"_s, u"ebcda"_s, std::nullopt},
        {u"abcde"_s, u"badce"_s, std::nullopt},
        {u"abcde"_s, u"abxde"_s, std::nullopt},
        {u"abcde"_s, u"bcdex"_s, std::nullopt},
        {u"abcde"_s, u"abcd"_s, std::nullopt},
        {u""_s, u""_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(singleRowMove(listOf(c.before), listOf(c.after)), c.move)
            << c.before.toStdString() << " -> " << c.after.toStdString();

    // Rows that changed are numbered in the new list, whether they moved or were passed by the move.
    auto before = listOf(u"abcde"_s);
    auto after = listOf(u"acdbe"_s);
    after[1] = after[1].copyWith({.name = u"c2"_s});
    EXPECT_EQ(changeBetween(before, after), (ProfileListChange{false, {1}, ProfileRowMove{1, 3}}));
    after[3] = after[3].copyWith({.name = u"b moved"_s});
    EXPECT_EQ(changeBetween(before, after), (ProfileListChange{false, {1, 3}, ProfileRowMove{1, 3}}));
    // Two neighbours that swapped: the one that changed is the one that moved.
    auto swapped = listOf(u"acb"_s);
    swapped[1] = swapped[1].copyWith({.name = u"renamed c"_s});
    EXPECT_EQ(changeBetween(listOf(u"abc"_s), swapped), (ProfileListChange{false, {1}, ProfileRowMove{2, 1}}));
    EXPECT_TRUE(changeBetween(std::nullopt, after).reset);
    EXPECT_TRUE(changeBetween(before, listOf(u"badce"_s)).reset);
}

} // namespace

// Renaming a profile or changing its interval stores the override alone: the file, including bytes that are not
// valid UTF-8, stays exactly as it was, and the row takes the new name but keeps its last update's time.
TEST_F(ProfileRepositoryTest, AnOverrideUpdateKeepsTheStoredContentByteForByte) {
    const auto id = run(repository().addLocal(QString::fromUtf8(subscription)));
    ASSERT_TRUE(id);
    const QString path = QDir(configs()).filePath(files().constFirst());
    QByteArray content = QByteArray(subscription) + "\n# \xff\xfe kept\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // Nothing is downloaded, so the time of the last update stays.
    const QDateTime lastUpdate = QDateTime::fromString(u"2026-01-02T03:04:05Z"_s, Qt::ISODate);
    ProfileEntriesCompanion earlier;
    earlier.lastUpdate = lastUpdate;
    await(dao().edit(*id, earlier));
    const auto entity = run(repository().getById(*id));
    ASSERT_TRUE(entity && *entity);
    UserOverride renamed;
    renamed.name = u"Renamed"_s;
    ProfileEntityChanges changes;
    changes.userOverride = Value<std::optional<UserOverride>>(std::in_place, renamed);
    ASSERT_TRUE(run(repository().updateOverride((*entity)->copyWith(changes))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
    const auto stored = run(repository().getById(*id));
    EXPECT_EQ((*stored)->name(), u"Renamed"_s);
    EXPECT_EQ((*stored)->userOverride(), renamed);
    EXPECT_EQ((*stored)->lastUpdate(), lastUpdate);
    EXPECT_EQ(files().size(), 1);
}
