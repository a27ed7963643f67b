/*
 * Runs ProfileDao against a real SQLite database file and checks what its rows look like when read
 * back, in which order they are listed, which one is active and what its watchers are told. Rows
 * are usually built as companions, written through the dao and read back through its streams.
 * Where the dao could not write or show a state itself, the tests run SQL inside a database write
 * or open the file with RawDb. Tests that open the file that way close the fixture's database
 * first, and the dao has to be dropped with the database it points to.
 */
#include "../../core/db/db_test_support.h"
#include "core/db/db_date_time.h"
#include "core/model/error_text.h"
#include "fake_clock.h"
#include "features/profile/data/profile_data_source.h"

#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QRegularExpression>

#include <algorithm>

using namespace dbtest;

namespace {

// One fixed update time for every row, so that it never decides an order by accident; the test
// that sorts by time sets its own.
const QDateTime rowsTime(QDate(2025, 6, 1), QTime(10, 0), Qt::UTC);

// An empty name falls back to the id, so a row with an empty name cannot be made through the
// argument: tests that need one clear values.name afterwards. The id also goes into the URL, which
// keeps the URLs of different rows apart.
ProfileEntriesCompanion entry(const QString& id, bool active = false, const QString& name = {}) {
    auto values =
        ProfileEntriesCompanion::insert(id, ProfileType::remote, active, name.isEmpty() ? id : name, rowsTime);
    values.url.emplace(QStringLiteral("https://example.com/") + id);
    return values;
}

class ProfileRowsTest : public DbFixture {
protected:
    // Built at the first use, because some tests need the moment before the database is touched.
    // The deleter does nothing since the fixture owns the Db; the dao therefore dangles once that
    // database is gone and must be reset along with it, after which the next call builds one on
    // the current db().
    ProfileDao& dao() {
        if (!dao_)
            dao_ = std::make_unique<ProfileDao>(std::shared_ptr<Db>(&db(), [](Db*) {}), clock);
        return *dao_;
    }
    void insert(ProfileEntriesCompanion values) { await(dao().insert(std::move(values))); }
    // Takes the first list the stream delivers and stops listening on return. The rows variable is
    // declared before the subscription, so it outlives the callback that writes to it. If nothing
    // arrives in time, the test is marked failed and an empty list comes back instead of an empty
    // optional being read.
    std::vector<ProfileEntry> all(ProfilesSort sort = ProfilesSort::name, SortMode mode = SortMode::ascending) {
        std::optional<std::vector<ProfileEntry>> rows;
        auto subscription = dao().watchAll(sort, mode).listen([&](const std::vector<ProfileEntry>& v) { rows = v; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return rows.has_value(); }));
        return rows.value_or(std::vector<ProfileEntry>{});
    }
    QStringList ids(const std::vector<ProfileEntry>& rows) {
        QStringList list;
        for (const auto& row : rows)
            list << row.id;
        return list;
    }
    QStringList activeIds() {
        QStringList list;
        for (const auto& row : all()) {
            if (row.active)
                list << row.id;
        }
        return list;
    }
    void TearDown() override {
        dao_.reset();
        closeDb();
    }

    // The dao gets this clock rather than the system's, so a test can set an expiry time exactly
    // at, or just after, the present.
    testsupport::FakeClock clock{QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)};
    std::unique_ptr<ProfileDao> dao_;
};

} // namespace

TEST_F(ProfileRowsTest, ColumnsLeftOutTakeTheirDefaults) {
    insert(
        ProfileEntriesCompanion::insert(QStringLiteral("a"), ProfileType::local, false, QStringLiteral("A"), rowsTime));
    const auto row = await(dao().getById(QStringLiteral("a")));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->pinned);
    EXPECT_FALSE(row->url);
    EXPECT_FALSE(row->updateInterval);

    // The statement has exactly two placeholders, so bindings() has to name only the columns that
    // were set, mode and package; a column for the unset flags would make the counts differ. The
    // flags of 0 read below thus come from the table's default.
    const auto flags = await(db().write(appProxyEntriesTable, [](SqlConnection& connection) {
        QStringList names;
        std::vector<SqlValue> arguments;
        AppProxyEntries::bindings(AppProxyEntriesCompanion::insert(AppProxyMode::include, QStringLiteral("org.app")),
                                  names, arguments);
        connection.execute(QStringLiteral(R"(INSERT INTO "app_proxy_entries" ()") + names.join(u',') +
                               QStringLiteral(") VALUES (?, ?)"),
                           arguments);
        // The same application may stand once in each list, not twice in one.
        connection.execute(QStringLiteral(R"(INSERT INTO "app_proxy_entries" ("mode", "pkg_name") VALUES (?, ?))"),
                           {QStringLiteral("exclude"), QStringLiteral("org.app")});
        // The exception is caught inside the callback, so the write carries on and the select
        // below still sees the two accepted rows.
        EXPECT_THROW(connection.execute(
                         QStringLiteral(R"(INSERT INTO "app_proxy_entries" ("mode", "pkg_name") VALUES (?, ?))"),
                         {QStringLiteral("exclude"), QStringLiteral("org.app")}),
                     SqliteException);
        std::vector<AppProxyEntry> rows;
        connection.select(QStringLiteral("SELECT ") + AppProxyEntries::selectColumns() +
                              QStringLiteral(R"( FROM "app_proxy_entries" ORDER BY "mode")"),
                          {}, [&](const SqlRow& result) { rows.push_back(AppProxyEntries::readRow(result)); });
        return rows;
    }));
    ASSERT_EQ(flags.size(), 2u);
    // The mode is stored as text, and "exclude" sorts before "include", so the row inserted second
    // comes first.
    EXPECT_EQ(flags[0], (AppProxyEntry{AppProxyMode::exclude, QStringLiteral("org.app"), 0}));
    EXPECT_EQ(flags[1].flags, 0);
}

TEST_F(ProfileRowsTest, AnEmptyNameIsRefusedBeforeAnySqlRuns) {
    insert(entry(QStringLiteral("a"), true));
    // The refused row asks to be active on purpose: had the insert begun by clearing the active
    // mark of the others, "a" would have lost it.
    auto values = entry(QStringLiteral("b"), true);
    values.name = QString();
    const auto refused = failureOf<InvalidDataException>(dao().insert(values));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains(QStringLiteral("name")));
    // Not even the deactivation of the other rows ran.
    EXPECT_EQ(activeIds(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(ids(all()), QStringList{QStringLiteral("a")});

    // A name that is set but empty is refused by an edit too; a name that is not set at all just
    // leaves the column alone, as the edits of other columns show.
    ProfileEntriesCompanion empty;
    empty.name = QString();
    EXPECT_TRUE(failureOf<InvalidDataException>(dao().edit(QStringLiteral("a"), empty)));
    EXPECT_EQ(all().front().name, "a");
}

// The check of the name comes before the first use of the database, and it is that first use which
// creates the file. Nothing in this test may touch db() earlier, or the file would exist for
// another reason.
TEST_F(ProfileRowsTest, AnEmptyNameOpensNoFile) {
    auto values = entry(QStringLiteral("a"));
    values.name = QString();
    EXPECT_TRUE(failureOf<InvalidDataException>(dao().insert(values)));
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ProfileRowsTest, AnUpdateHoldingOnlyActiveLeavesTheOtherColumns) {
    // The columns get values other than their defaults, so an edit that wrote unset columns as
    // well would show in the comparison of whole rows. Only the active mark is put back before
    // comparing, as it is the one intended difference.
    auto values = entry(QStringLiteral("a"), true);
    values.upload.emplace(5);
    values.userOverride.emplace(QStringLiteral(R"({"version":3})"));
    values.pinned = true;
    insert(values);
    const auto before = await(dao().getById(QStringLiteral("a")));

    ProfileEntriesCompanion onlyActive;
    onlyActive.active = false;
    await(dao().edit(QStringLiteral("a"), onlyActive));

    auto after = await(dao().getById(QStringLiteral("a")));
    ASSERT_TRUE(before && after);
    EXPECT_FALSE(after->active);
    after->active = true;
    EXPECT_EQ(*after, *before);
}

TEST_F(ProfileRowsTest, DateTimesKeepTheirInstantAndTextWithoutOffsetIsUtc) {
    // The offset is 5 * 3600 + 1800 = 19800 seconds, or +05:30, so 08:34:05.120 here is
    // 03:04:05.120 in UTC. The text in the file keeps the writer's clock time and offset, while
    // reading gives the same instant in local time. The interval is stored in whole seconds: 90
    // minutes become 5400.
    const QDateTime india(QDate(2024, 1, 2), QTime(8, 34, 5, 120), Qt::OffsetFromUTC, 5 * 3600 + 1800);
    auto values = entry(QStringLiteral("a"));
    values.lastUpdate = india;
    values.updateInterval.emplace(std::chrono::minutes(90));
    insert(values);
    closeDb();
    dao_.reset();
    {
        RawDb raw(path());
        EXPECT_EQ(raw.value(QStringLiteral(R"(SELECT "last_update" FROM "profile_entries")")),
                  "2024-01-02T08:34:05.120 +05:30");
        EXPECT_EQ(raw.value(QStringLiteral(R"(SELECT "update_interval" FROM "profile_entries")")), "5400");
    }
    auto row = await(dao().getById(QStringLiteral("a")));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->lastUpdate.toMSecsSinceEpoch(), india.toMSecsSinceEpoch());
    EXPECT_EQ(row->lastUpdate.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(row->updateInterval, std::chrono::seconds(5400));

    // Text without an offset has to be written by SQL, since the dao's own text carries one. It is
    // read as UTC, not as local time; otherwise the instant would shift with the time zone of the
    // machine running the test.
    await(db().write(profileEntriesTable, [](SqlConnection& connection) {
        connection.execute(QStringLiteral(R"(UPDATE "profile_entries" SET "last_update" = ?1, "update_interval" = NULL)"),
                           {QStringLiteral("2024-01-02T03:04:05")});
    }));
    row = await(dao().getById(QStringLiteral("a")));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->lastUpdate, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_FALSE(row->updateInterval);
}

TEST(DbDateTimeTest, TextForms) {
    EXPECT_EQ(DbDateTime::toText(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)), "2024-01-02T03:04:05.000Z");
    EXPECT_EQ(DbDateTime::toText(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, -3600)),
              "2024-01-02T03:04:05.000 -01:00");
    const QDateTime utc(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // Six spellings of one instant: with or without milliseconds, a space for the T, and offsets
    // with a colon, without one or with hours alone. 05:04:05 at +02:00 and 02:04:05 at -01 both
    // come to 03:04:05 UTC; no offset means UTC.
    for (const auto* text : {"2024-01-02T03:04:05.000Z", "2024-01-02T03:04:05Z", "2024-01-02 03:04:05",
                             "2024-01-02T05:04:05.000 +02:00", "2024-01-02T05:04:05+0200", "2024-01-02T02:04:05-01"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DbDateTime::fromText(QString::fromLatin1(text)).toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());
    }
    EXPECT_THROW(DbDateTime::fromText(QStringLiteral("yesterday")), InvalidDataException);
}

TEST_F(ProfileRowsTest, TheListComesActivePinnedUsableThenByTheChosenKey) {
    const QDateTime now = clock.now().toLocalTime();
    // The whole amount goes into download and upload is 0, so the sum compared with the total is
    // just the amount passed in.
    const auto usage = [](ProfileEntriesCompanion values, std::optional<std::int64_t> used,
                          std::optional<std::int64_t> total) {
        values.upload.emplace(used ? std::optional<std::int64_t>(0) : std::nullopt);
        values.download.emplace(used);
        values.total.emplace(total);
        return values;
    };
    auto pinned = entry(QStringLiteral("pinned"));
    pinned.pinned = true;
    insert(usage(entry(QStringLiteral("usedUp")), 100, 100));
    insert(usage(entry(QStringLiteral("noTotal")), 100, std::nullopt));
    insert(usage(entry(QStringLiteral("zeroTotal")), 100, 0));
    insert(usage(entry(QStringLiteral("below")), 99, 100));
    auto expiresNow = entry(QStringLiteral("expiresNow"));
    expiresNow.expire.emplace(now);
    insert(expiresNow);
    auto expiresLater = entry(QStringLiteral("expiresLater"));
    expiresLater.expire.emplace(now.addSecs(60));
    insert(expiresLater);
    insert(pinned);
    insert(entry(QStringLiteral("active"), true));

    // Usable rows come before used-up or expired ones. 0 + 100 of 100 is used up and 0 + 99 is
    // not; a missing total and a total of 0 both mean no limit. An expiry equal to the clock's
    // time has already passed, one 60 seconds later has not. The sort direction turns the names
    // round within each group only: the active and the pinned row stay on top and the unusable
    // ones at the end.
    EXPECT_EQ(ids(all(ProfilesSort::name, SortMode::ascending)),
              (QStringList{"active", "pinned", "below", "expiresLater", "noTotal", "zeroTotal", "expiresNow",
                           "usedUp"}));
    EXPECT_EQ(ids(all(ProfilesSort::name, SortMode::descending)),
              (QStringList{"active", "pinned", "zeroTotal", "noTotal", "expiresLater", "below", "usedUp",
                           "expiresNow"}));
}

TEST_F(ProfileRowsTest, TheListSortsByLastUpdate) {
    for (int i = 0; i < 3; ++i) {
        auto values = entry(QStringLiteral("p%1").arg(i));
        // The days added are 0, 5 and 2, so the order by time (p0, p2, p1) differs from the order
        // by name and by insertion, and a sort by the wrong key would be seen.
        values.lastUpdate = rowsTime.addDays(i == 1 ? 5 : i);
        insert(values);
    }
    EXPECT_EQ(ids(all(ProfilesSort::lastUpdate, SortMode::descending)), (QStringList{"p1", "p2", "p0"}));
    EXPECT_EQ(ids(all(ProfilesSort::lastUpdate, SortMode::ascending)), (QStringList{"p0", "p2", "p1"}));
}

TEST_F(ProfileRowsTest, OneRowStaysActiveThroughInsertsEditsAndDeletes) {
    insert(entry(QStringLiteral("a")));
    EXPECT_TRUE(activeIds().isEmpty());
    insert(entry(QStringLiteral("b"), true));
    insert(entry(QStringLiteral("c"), true));
    EXPECT_EQ(activeIds(), QStringList{QStringLiteral("c")});

    ProfileEntriesCompanion activate;
    activate.active = true;
    await(dao().edit(QStringLiteral("a"), activate));
    EXPECT_EQ(activeIds(), QStringList{QStringLiteral("a")});

    // The second argument tells whether the deleted row was the active one. With false the active
    // mark stays where it is; with true a remaining row takes it over, here "c", the only one
    // left.
    await(dao().deleteById(QStringLiteral("b"), false));
    EXPECT_EQ(activeIds(), QStringList{QStringLiteral("a")});
    await(dao().deleteById(QStringLiteral("a"), true));
    EXPECT_EQ(activeIds(), QStringList{QStringLiteral("c")});

    std::vector<std::optional<QString>> active;
    std::vector<int> counts;
    auto activeSubscription = dao().watchActiveProfile().listen([&](const std::optional<ProfileEntry>& row) {
        active.push_back(row ? std::optional(row->id) : std::nullopt);
    });
    auto countSubscription = dao().watchProfilesCount().listen([&](int count) { counts.push_back(count); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !active.empty() && !counts.empty(); }));
    await(dao().deleteById(QStringLiteral("c"), true));
    // Each watcher hears its first value and one change, with no state in between. There is no
    // wait here: the deliveries have to be made by the time the awaited delete returns.
    EXPECT_EQ(active, (std::vector<std::optional<QString>>{QStringLiteral("c"), std::nullopt}));
    EXPECT_EQ(counts, (std::vector<int>{1, 0}));
}

TEST_F(ProfileRowsTest, WatchersHearOnlyChanges) {
    insert(entry(QStringLiteral("a"), true));
    insert(entry(QStringLiteral("b")));
    int activeEvents = 0;
    int countEvents = 0;
    int listEvents = 0;
    auto s1 = dao().watchActiveProfile().listen([&](const std::optional<ProfileEntry>&) { ++activeEvents; });
    auto s2 = dao().watchProfilesCount().listen([&](int) { ++countEvents; });
    auto s3 = dao().watchAll(ProfilesSort::name, SortMode::ascending).listen([&](const auto&) { ++listEvents; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return activeEvents && countEvents && listEvents; }));

    ProfileEntriesCompanion rename;
    rename.name = QStringLiteral("renamed");
    await(dao().edit(QStringLiteral("b"), rename));
    // Renaming the inactive row changes neither the active profile nor the count, so only the list
    // is delivered again. Pinning the active row below changes the list and the active profile,
    // but still not the count.
    EXPECT_EQ(activeEvents, 1);
    EXPECT_EQ(countEvents, 1);
    EXPECT_EQ(listEvents, 2);

    ProfileEntriesCompanion pin;
    pin.pinned = true;
    await(dao().edit(QStringLiteral("a"), pin));
    EXPECT_EQ(activeEvents, 2);
    // A write that changes nothing is not delivered.
    await(dao().edit(QStringLiteral("a"), pin));
    EXPECT_EQ(listEvents, 3);
    EXPECT_EQ(activeEvents, 2);
}

// An edit of one row hands the list's mapping that row alone and the order of the ids; an edit that activates a
// row touches every row and hands all of them.
TEST_F(ProfileRowsTest, AnEditNamesTheOneRowItTouchedUnlessItActivates) {
    insert(entry(QStringLiteral("a"), true));
    insert(entry(QStringLiteral("b")));
    insert(entry(QStringLiteral("c")));
    struct Run {
        std::optional<QStringList> named;
        QStringList touched;
        QStringList order;
        bool operator==(const Run&) const = default;
    };
    QList<Run> runs;
    auto subscription = dao()
                            .watchAllMapped<Run>(ProfilesSort::name, SortMode::ascending,
                                                 [](const ProfileDao::Rows& rows) {
                                                     // Keeps copies of the names and ids, so that a run
                                                     // can be compared after the mapping has returned.
                                                     // When named is empty, as after an activation,
                                                     // touched and order are empty too; the rows are then
                                                     // to be read through each(), which this mapping does
                                                     // not call.
                                                     Run run{rows.named, {}, {}};
                                                     for (const auto& row : rows.touched)
                                                         run.touched << row.name;
                                                     for (const auto& id : rows.order)
                                                         run.order << id;
                                                     return run;
                                                 })
                            .listen([&](const Run& run) { runs << run; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return runs.size() == 1; }));
    EXPECT_EQ(runs[0].named, std::nullopt);

    const struct {
        const char* name;
        QString id;
        ProfileEntriesCompanion values;
        Run expected;
    } cases[] = {
        {"rename", QStringLiteral("c"), [] {
             ProfileEntriesCompanion values;
             values.name = QStringLiteral("0 first");
             return values;
         }(),
         {QStringList{QStringLiteral("c")}, {QStringLiteral("0 first")},
          {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}}},
        {"activate", QStringLiteral("b"), [] {
             ProfileEntriesCompanion values;
             values.active = true;
             return values;
         }(),
         {std::nullopt, {}, {}}},
    };
    for (const auto& c : cases) {
        // The count before the edit tells the new delivery from the earlier ones, so that last()
        // is not read too soon.
        const auto before = runs.size();
        await(dao().edit(c.id, c.values));
        ASSERT_TRUE(testsupport::waitUntil([&] { return runs.size() > before; })) << c.name;
        EXPECT_EQ(runs.last(), c.expected) << c.name;
    }
}

// In a burst of writes the GUI thread can fall two deliveries behind the worker, which by then holds only the newest
// list: the older delivered lists are freed off the GUI thread, however long they are.
TEST_F(ProfileRowsTest, DeliveredListsTheWorkerReplacedAreNotFreedOnTheGuiThread) {
    insert(entry(QStringLiteral("a")));
    struct Freed {
        QMutex lock;
        QList<QThread*> threads;
    };
    // Lives as long as the last copy of the list that holds it, and then notes the thread on which
    // that copy was destroyed. The lock is needed because the worker and the GUI thread may both
    // get there.
    struct Marker {
        explicit Marker(std::shared_ptr<Freed> to) : freed(std::move(to)) {}
        ~Marker() {
            const QMutexLocker locked(&freed->lock);
            freed->threads << QThread::currentThread();
        }
        std::shared_ptr<Freed> freed;
    };
    struct Names {
        QStringList names;
        std::shared_ptr<Marker> marker;
        // The marker is left out of the comparison: every mapping makes a new one, so including it
        // would make two lists with the same names differ.
        bool operator==(const Names& other) const { return names == other.names; }
    };
    auto freed = std::make_shared<Freed>();
    QStringList seen;
    auto subscription = dao().watchAllMapped<Names>(ProfilesSort::name, SortMode::ascending,
                                                    [freed](const ProfileDao::Rows& rows) {
                                                        Names list{{}, std::make_shared<Marker>(freed)};
                                                        rows.each([&list](ProfileEntry&& row) { list.names << row.name; });
                                                        return list;
                                                    })
                            .listen([&](const Names& list) { seen << list.names.join(u','); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen.size() == 1; }));

    // The worker takes two renames and hands both lists over before the GUI thread takes either.
    QSemaphore start;
    QSemaphore handedOver;
    const auto rename = [this](const char* name) {
        return testsupport::probe(db().write(profileEntriesTable, [name](SqlConnection& connection) {
            connection.execute(QStringLiteral("UPDATE profile_entries SET name = ?"), {SqlValue(QString::fromLatin1(name))});
        }));
    };
    // Holds the worker on the semaphore, for ten seconds at most, while both renames and the
    // closing read queue up behind it. They then run back to back once start is released.
    auto held = testsupport::probe(db().read([&start](SqlConnection&) { return start.tryAcquire(1, 10000); }));
    auto first = rename("b");
    auto second = rename("c");
    auto after = testsupport::probe(db().read([&handedOver](SqlConnection&) {
        handedOver.release();
        return true;
    }));
    start.release();
    // Blocks this thread without running its event loop, so neither list can be taken meanwhile.
    // Waiting with waitUntil here would let the deliveries through one by one, and the backlog
    // this test is about would not arise.
    ASSERT_TRUE(handedOver.tryAcquire(1, 10000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done && second->done && seen.size() == 3; }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    const auto freedSoFar = [&] {
        const QMutexLocker locked(&freed->lock);
        return freed->threads;
    };
    // The first list went when the worker replaced it, the second once its delivery was taken.
    ASSERT_TRUE(testsupport::waitUntil([&] { return freedSoFar().size() == 2; }));
    EXPECT_FALSE(freedSoFar().contains(QThread::currentThread()));
}

TEST_F(ProfileRowsTest, ATakenNameGetsDigitsUntilItIsFree) {
    insert(entry(QStringLiteral("a"), false, QStringLiteral("Work")));
    insert(entry(QStringLiteral("b"), false, QStringLiteral("Work")));
    insert(entry(QStringLiteral("c"), false, QStringLiteral("Work")));
    const auto b = await(dao().getById(QStringLiteral("b")));
    const auto c = await(dao().getById(QStringLiteral("c")));
    ASSERT_TRUE(b && c);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Work[0-8]$")).match(b->name).hasMatch()) << b->name.toStdString();
    // The second duplicate may draw the digit that is already taken and then gets another one: if
    // "b" became Work3, "c" can end as Work37. Two digits are enough, because only one name with a
    // single digit is in use.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Work[0-8]{1,2}$")).match(c->name).hasMatch()) << c->name.toStdString();
    EXPECT_NE(c->name, b->name);
    EXPECT_NE(c->name, "Work");
}

TEST_F(ProfileRowsTest, EditOfAGoneRowIsLoggedAndChangesNothing) {
    insert(entry(QStringLiteral("a"), true));
    LogCapture log;
    // Activating would normally clear the mark of the other rows. As the target does not exist,
    // "a" must still be active afterwards, or no profile would be.
    ProfileEntriesCompanion activate;
    activate.active = true;
    await(dao().edit(QStringLiteral("gone"), activate));
    EXPECT_TRUE(log.contains(QStringLiteral("infra.ProfileDao: profile with id : [gone] deleted")));
    EXPECT_EQ(activeIds(), QStringList{QStringLiteral("a")});
}

TEST_F(ProfileRowsTest, UrlLookUpMatchesTheWholeUrlOnly) {
    auto tokenB = entry(QStringLiteral("b"));
    tokenB.url.emplace(QStringLiteral("https://x/sub?token=B"));
    insert(tokenB);
    auto empty = entry(QStringLiteral("e"));
    empty.url.emplace(QString());
    insert(empty);
    auto wildcard = entry(QStringLiteral("w"));
    wildcard.url.emplace(QStringLiteral("https://x/a_c"));
    insert(wildcard);

    struct Case {
        const char* url;
        std::optional<QString> found;
    };
    // The cases tell equality from looser matching: a stored URL that merely starts with the text,
    // another case of letters, and the LIKE wildcards % and _. The row with the empty URL would
    // answer to any text if the look-up asked whether one URL contains the other.
    for (const auto& [url, found] : std::vector<Case>{{"https://x/sub?token=B", QStringLiteral("b")},
                                                      {"https://x/sub", std::nullopt},
                                                      {"HTTPS://X/SUB?TOKEN=B", std::nullopt},
                                                      {"https://y/other", std::nullopt},
                                                      {"%", std::nullopt},
                                                      {"https://x/abc", std::nullopt},
                                                      {"https://x/a_c", QStringLiteral("w")}}) {
        SCOPED_TRACE(url);
        const auto row = await(dao().getByUrl(QString::fromLatin1(url)));
        EXPECT_EQ(row ? std::optional(row->id) : std::nullopt, found);
    }
}

TEST_F(ProfileRowsTest, ARowOfUnknownTypeIsLeftOutWithAWarning) {
    insert(entry(QStringLiteral("a"), false));
    insert(entry(QStringLiteral("c"), false));
    // The type 'cloud' has to be written by SQL, as the companion takes a ProfileType. The row is
    // marked active and would head the list if it were not left out.
    await(db().write(profileEntriesTable, [](SqlConnection& connection) {
        connection.execute(QStringLiteral(R"(INSERT INTO "profile_entries" ("id", "type", "active", "name", )"
                                          R"("last_update") VALUES ('b', 'cloud', 1, 'Odd', ?1))"),
                           {QStringLiteral("2024-01-02T03:04:05.000Z")});
    }));
    LogCapture log;
    EXPECT_EQ(ids(all()), (QStringList{"a", "c"}));
    EXPECT_FALSE(await(dao().getById(QStringLiteral("b"))));
    EXPECT_TRUE(log.contains(QStringLiteral("infra.ProfileDao: profile row [b] can not be read, left out")));
}

// Two programs writing into one folder: with the busy time-out and write transactions that take the lock first,
// every add and delete waits its turn instead of failing at once ("database is locked").
TEST_F(ProfileRowsTest, TwoWritersOnOneFolderWaitForEachOther) {
    auto second = openDb(dir.path());
    ProfileDao other(std::shared_ptr<Db>(second.get(), [](Db*) {}), clock);
    std::vector<std::shared_ptr<testsupport::TaskProbe<platform::Unit>>> writes;
    for (int i = 0; i < 60; ++i) {
        const QString id = QStringLiteral("w%1").arg(i);
        ProfileDao& writer = i % 2 ? other : dao();
        // Inactive ones read (the name check) before they write, the case that was refused without waiting.
        writes.push_back(testsupport::probe(asUnit(writer.insert(entry(id, i % 3 == 0)))));
        // Deleted by the writer that added it, so the delete follows its insert.
        if (i % 4 == 3)
            writes.push_back(testsupport::probe(asUnit(other.deleteById(QStringLiteral("w%1").arg(i - 2), false))));
    }
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return std::all_of(writes.begin(), writes.end(), [](const auto& write) { return write->done; }); },
        30000));
    for (const auto& write : writes)
        EXPECT_FALSE(write->exception) << errorText(write->exception).toStdString();
    // 60 inserts less the 15 deletes, at i = 3, 7 and so on up to 59, leave 45 rows.
    EXPECT_EQ(all().size(), 45u);
    await(second->close());
}

// The name look-up of every insert uses the index on "name" instead of reading the whole table.
TEST_F(ProfileRowsTest, TheNameCheckUsesAnIndex) {
    insert(entry(QStringLiteral("a")));
    closeDb();
    RawDb raw(path());
    const auto plan = raw.rows(
        QStringLiteral(R"(EXPLAIN QUERY PLAN SELECT 1 FROM "profile_entries" WHERE "name" = 'x' LIMIT 1)"));
    ASSERT_FALSE(plan.empty());
    // The last column of a plan row holds its description. The two words are looked for separately
    // because SQLite may put COVERING INDEX or just INDEX between them.
    EXPECT_TRUE(plan.front().last().contains(u"USING") && plan.front().last().contains(u"profile_entries_name"))
        << plan.front().last().toStdString();
}
