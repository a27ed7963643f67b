/*
 * Checks how opening a database file brings it to schema version 7, what happens to files that
 * cannot get there, and how the files are deleted. Fixtures write older or newer files with raw
 * SQL; the first statement through db() then opens the file and runs the upgrade, so a failure to
 * open shows up at that statement. After that most tests close the database and look at the file
 * through a separate raw connection. Further cases cover a step that fails halfway, an open that
 * is retried, and step numbers out of range.
 */
#include "core/db/db_steps.h"
#include "db_test_support.h"

#include <QFile>

using namespace dbtest;

namespace {

// The thirteen columns that the fixtures of all versions build on. There is no trailing comma, so
// every addition in writeFixture starts with one.
const QString v2Columns = QStringLiteral(
    R"("id" TEXT NOT NULL, "type" TEXT NOT NULL, "active" INTEGER NOT NULL CHECK ("active" IN (0, 1)), )"
    R"("name" TEXT NOT NULL, "url" TEXT NULL, "last_update" TEXT NOT NULL, "update_interval" INTEGER NULL, )"
    R"("upload" INTEGER NULL, "download" INTEGER NULL, "total" INTEGER NULL, "expire" TEXT NULL, )"
    R"("web_page_url" TEXT NULL, "support_url" TEXT NULL)");
const QString geoAssets = QStringLiteral(
    R"(CREATE TABLE "geo_asset_entries" ("id" TEXT NOT NULL, "type" TEXT NOT NULL, "active" INTEGER NOT NULL )"
    R"(CHECK ("active" IN (0, 1)), "name" TEXT NOT NULL, "provider_name" TEXT NOT NULL, "version" TEXT NULL, )"
    R"("last_check" TEXT NULL, PRIMARY KEY ("id"), UNIQUE ("name", "provider_name"));)");
const QString appProxies = QStringLiteral(R"(CREATE TABLE "app_proxy_entries" ("mode" TEXT NOT NULL, )"
                                          R"("pkg_name" TEXT NOT NULL, "flags" INTEGER NOT NULL DEFAULT 0, )"
                                          R"(PRIMARY KEY ("mode", "pkg_name"));)");

// A file as the given schema version created it, holding two profiles.
void writeFixture(const QString& path, int version) {
    RawDb raw(path);
    QString columns = v2Columns;
    QString extra;
    // The text removed must match v2Columns to the letter, comma and blank included. If the two
    // drift apart, remove does nothing and the version 1 file silently keeps a type column.
    if (version == 1)
        columns.remove(QStringLiteral(R"("type" TEXT NOT NULL, )"));
    if (version == 4)
        extra = QStringLiteral(R"(, "test_url" TEXT NULL)");
    if (version == 5)
        extra = QStringLiteral(R"(, "populated_headers" TEXT NULL, "profile_override" TEXT NULL, )"
                               R"("user_override" TEXT NULL)");
    if (version == 6)
        extra = QStringLiteral(R"(, "populated_headers" TEXT NULL, "user_override" TEXT NULL)");
    // Version 8 stands for a file from a later app: all columns of version 7 and one that this app
    // does not know.
    if (version == 8)
        extra = QStringLiteral(R"(, "populated_headers" TEXT NULL, "user_override" TEXT NULL, )"
                               R"("pinned" INTEGER NOT NULL DEFAULT 0, "future" TEXT NULL)");
    raw.exec(QStringLiteral(R"(CREATE TABLE "profile_entries" ()") + columns + extra +
             QStringLiteral(R"(, PRIMARY KEY ("id"));)"));
    // Only versions 3 and 4 have this table, and the app proxy table starts with version 5, so the
    // upgrade has to drop the one and create the other.
    if (version == 3 || version == 4)
        raw.exec(geoAssets);
    if (version >= 5)
        raw.exec(appProxies);
    // Column name and value have to vanish together for version 1, or the column list and the
    // values would no longer match in number.
    const QString typeColumn = version == 1 ? QString() : QStringLiteral(R"("type", )");
    const QString typeValue = version == 1 ? QString() : QStringLiteral("'remote', ");
    for (const auto& [id, name, url] : {std::tuple{"a", "First", "https://a.example/sub"},
                                        std::tuple{"b", "Second", "https://b.example/sub"}}) {
        // The arg calls bind tighter than the plus signs, so each literal fills only its own
        // placeholders; that is why %1 can be the id in one literal and the active flag in the
        // next. Row a is active, row b is not.
        raw.exec(QStringLiteral(R"(INSERT INTO "profile_entries" ("id", )") + typeColumn +
                 QStringLiteral(R"("active", "name", "url", "last_update", "update_interval", "upload", )"
                                R"("download", "total", "expire") VALUES ('%1', )")
                     .arg(QString::fromLatin1(id)) +
                 typeValue +
                 QStringLiteral("%1, '%2', '%3', '2024-01-02T03:04:05.000Z', 3600, 10, 20, 1000, "
                                "'2030-01-01T00:00:00.000Z');")
                     .arg(id == std::string_view("a") ? 1 : 0)
                     .arg(QString::fromLatin1(name), QString::fromLatin1(url)));
    }
    // Gives the column a value that can be followed through the rename to profile_override in the
    // step from 4 to 5.
    if (version == 4)
        raw.exec(QStringLiteral(R"(UPDATE "profile_entries" SET "test_url" = 'http://probe')"));
    // No WHERE clause, so both rows carry the override that must survive the upgrade.
    if (version == 5 || version == 6)
        raw.exec(QStringLiteral(R"(UPDATE "profile_entries" SET "user_override" = '{"version":3}')"));
    raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// A file that cannot be opened fails the test but still returns an empty array, so the caller
// carries on.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// In the order a fresh file has them. An upgraded file holds the same columns in another order, so
// its test compares sorted lists.
const QStringList version7Columns{
    QStringLiteral("id"),       QStringLiteral("type"),   QStringLiteral("active"),
    QStringLiteral("name"),     QStringLiteral("url"),    QStringLiteral("last_update"),
    QStringLiteral("update_interval"), QStringLiteral("upload"), QStringLiteral("download"),
    QStringLiteral("total"),    QStringLiteral("expire"), QStringLiteral("web_page_url"),
    QStringLiteral("support_url"), QStringLiteral("populated_headers"), QStringLiteral("user_override"),
    QStringLiteral("pinned")};

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

class DbSchemaTest : public DbFixture {};

} // namespace

TEST_F(DbSchemaTest, AFreshFileGetsBothTablesAtVersion7) {
    EXPECT_FALSE(QFile::exists(path()));
    // Nothing exists on disk until a statement runs; this one is there only to trigger the
    // creation.
    await(db().customStatement(QStringLiteral("SELECT 1")));
    closeDb();

    RawDb raw(path());
    EXPECT_EQ(raw.userVersion(), 7);
    EXPECT_EQ(raw.columns(QStringLiteral("profile_entries")), version7Columns);
    EXPECT_EQ(raw.columns(QStringLiteral("app_proxy_entries")),
              (QStringList{QStringLiteral("mode"), QStringLiteral("pkg_name"), QStringLiteral("flags")}));
    // Column types, nullability, defaults and primary key positions, as PRAGMA table_info reports them.
    const auto info = raw.rows(QStringLiteral("PRAGMA table_info(profile_entries)"));
    // The fields are position, name, type, not-null flag, default and place in the primary key. So
    // active is a required INTEGER without a default and outside the key.
    EXPECT_EQ(info.at(2), (QStringList{"2", "active", "INTEGER", "1", "NULL", "0"}));
    EXPECT_EQ(info.at(15), (QStringList{"15", "pinned", "INTEGER", "1", "0", "0"}));
    EXPECT_EQ(info.at(0), (QStringList{"0", "id", "TEXT", "1", "NULL", "1"}));
    const auto proxies = raw.rows(QStringLiteral("PRAGMA table_info(app_proxy_entries)"));
    // The primary key has two parts: mode comes first and pkg_name second.
    EXPECT_EQ(proxies.at(0).at(5), "1");
    EXPECT_EQ(proxies.at(1).at(5), "2");
    EXPECT_EQ(proxies.at(2), (QStringList{"2", "flags", "INTEGER", "1", "0", "0"}));
    // The boolean checks hold.
    EXPECT_THROW(raw.exec(QStringLiteral(R"(INSERT INTO "profile_entries" ("id", "type", "active", "name", )"
                                         R"("last_update") VALUES ('x', 'local', 2, 'n', 't'))")),
                 std::runtime_error);
}

class DbUpgradeTest : public DbFixture, public ::testing::WithParamInterface<int> {};

// Runs once for each starting version, so the single step from 6 as well as the full chain from 1
// is covered.
TEST_P(DbUpgradeTest, AnOlderFileReachesVersion7WithItsRows) {
    const int version = GetParam();
    writeFixture(path(), version);

    const auto rows = await(db().read([](SqlConnection& connection) {
        std::vector<ProfileEntry> all;
        // The columns are listed by selectColumns instead of a star, because their order in an
        // upgraded table differs from that in a fresh one and readRow needs a known order.
        connection.select(QStringLiteral("SELECT ") + ProfileEntries::selectColumns() +
                              QStringLiteral(R"( FROM "profile_entries" ORDER BY "id")"),
                          {}, [&](const SqlRow& row) { all.push_back(ProfileEntries::readRow(row)); });
        return all;
    }));
    closeDb();

    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "a");
    // For version 1 this value was never stored, as its table had no type column; the upgrade has
    // to supply it.
    EXPECT_EQ(rows[0].type, ProfileType::remote);
    EXPECT_TRUE(rows[0].active);
    EXPECT_EQ(rows[0].name, "First");
    EXPECT_EQ(rows[0].url, "https://a.example/sub");
    EXPECT_EQ(rows[0].lastUpdate, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(rows[0].updateInterval, std::chrono::seconds(3600));
    EXPECT_EQ(rows[0].upload, 10);
    EXPECT_EQ(rows[0].download, 20);
    EXPECT_EQ(rows[0].total, 1000);
    // None of these older files had the column, so this is the default that the upgrade filled in.
    EXPECT_FALSE(rows[0].pinned);
    EXPECT_EQ(rows[1].name, "Second");
    EXPECT_FALSE(rows[1].active);
    // Files before version 5 had no such column, so there is no stored override to look for.
    if (version >= 5) {
        EXPECT_EQ(rows[1].userOverride, QByteArray(R"({"version":3})"));
    }

    RawDb raw(path());
    EXPECT_EQ(raw.userVersion(), 7);
    EXPECT_EQ(sorted(raw.columns(QStringLiteral("profile_entries"))), sorted(version7Columns));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'geo_asset_entries'")), "0");
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'app_proxy_entries'")), "1");
}

INSTANTIATE_TEST_SUITE_P(Versions, DbUpgradeTest, ::testing::Values(1, 2, 3, 4, 5, 6));

TEST_F(DbSchemaTest, AVersion4FileAddsItsNewColumnsAtTheEnd) {
    writeFixture(path(), 4);
    await(db().customStatement(QStringLiteral("SELECT 1")));
    closeDb();
    const auto columns = RawDb(path()).columns(QStringLiteral("profile_entries"));
    // The thirteen base columns take positions 0 to 12. The old test_url at position 13 is gone
    // after its rename and drop, and the three columns added later follow in the order of their
    // steps.
    EXPECT_EQ(columns.mid(13), (QStringList{"user_override", "populated_headers", "pinned"}));
}

TEST_F(DbSchemaTest, ANewerFileIsRefusedAndLeftAsItWas) {
    writeFixture(path(), 8);
    // Taken before db() first touches the file, so the comparison covers everything the refused
    // open may have done.
    const QByteArray before = bytesOf(path());

    const auto failure = failureOf<DbNewerThanAppException>(db().customStatement(QStringLiteral("SELECT 1")));
    closeDb();

    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "DbNewerThanAppException(db schema v8, app schema v7)");
    // Comparing bytes is stricter than comparing rows: even a changed setting in the file header
    // would show.
    EXPECT_EQ(bytesOf(path()), before);
    EXPECT_EQ(RawDb(path()).userVersion(), 8);
}

TEST_F(DbSchemaTest, FilesThatAreNoDatabaseFailTheFirstStatement) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const std::vector<Case> cases{
        {"text file", [](const QString& file) {
             QFile out(file);
             ASSERT_TRUE(out.open(QIODevice::WriteOnly));
             out.write(QByteArray("this is not a database, just some text that is long enough ").repeated(40));
         }},
        {"truncated database", [](const QString& file) {
             // Begins with a valid file of a supported version, so the failure can come only from
             // the cut and not from the schema version.
             writeFixture(file, 6);
             {
                 RawDb raw(file);
                 raw.exec(QStringLiteral("CREATE TABLE filler (x TEXT)"));
                 // Each row holds 1000 hex characters, so fifty of them add about 50000 and
                 // cutting the file to a third removes many whole pages.
                 for (int i = 0; i < 50; ++i)
                     raw.exec(QStringLiteral("INSERT INTO filler VALUES (hex(randomblob(500)))"));
             }
             QFile out(file);
             ASSERT_TRUE(out.open(QIODevice::ReadWrite));
             ASSERT_TRUE(out.resize(out.size() / 3));
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case has a folder and a database of its own, apart from those of the fixture. The
        // database is declared after the folder and so is destroyed before the folder is removed.
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath(QStringLiteral("db.sqlite"));
        testCase.make(file);
        auto database = openDb(folder.path());
        const auto failure = failureOf<SqliteException>(database->read([](SqlConnection& connection) {
            // Reading every row touches every page.
            int count = 0;
            connection.select(QStringLiteral(R"(SELECT * FROM "profile_entries")"), {}, [&](const SqlRow&) { ++count; });
            return count;
        }));
        EXPECT_TRUE(failure);
    }
}

TEST_F(DbSchemaTest, AStepThatFailsLeavesTheLastFinishedVersionAndTheNextOpenResumes) {
    writeFixture(path(), 4);
    // An index on the column makes the drop of step 5 to 6 fail after step 4 to 5 has renamed it.
    RawDb(path()).exec(QStringLiteral(R"(CREATE INDEX "probe_index" ON "profile_entries" ("test_url"))"));

    // The first step succeeds and the second one throws, since SQLite refuses to drop a column
    // that an index uses. The index on test_url follows the rename to profile_override.
    EXPECT_TRUE(failureOf<SqliteException>(db().customStatement(QStringLiteral("SELECT 1"))));
    closeDb();
    {
        RawDb raw(path());
        // A finished step is kept together with its version number, so the file stands at 5 and
        // not back at 4.
        EXPECT_EQ(raw.userVersion(), 5);
        EXPECT_TRUE(raw.columns(QStringLiteral("profile_entries")).contains(QStringLiteral("profile_override")));
        EXPECT_EQ(raw.value(QStringLiteral(R"(SELECT "profile_override" FROM "profile_entries" WHERE "id" = 'a')")),
                  "http://probe");
        // Takes away the obstacle, so the next open can go on from 5 to 6 and then to 7.
        raw.exec(QStringLiteral(R"(DROP INDEX "probe_index")"));
    }

    // Reading a row shows that the resumed upgrade kept the data; the checks below look at the
    // schema.
    const auto name = await(db().read([](SqlConnection& connection) {
        QString found;
        connection.select(QStringLiteral(R"(SELECT "name" FROM "profile_entries" WHERE "id" = 'b')"), {},
                          [&](const SqlRow& row) { found = row.text(0); });
        return found;
    }));
    closeDb();
    EXPECT_EQ(name, "Second");
    RawDb raw(path());
    EXPECT_EQ(raw.userVersion(), 7);
    EXPECT_FALSE(raw.columns(QStringLiteral("profile_entries")).contains(QStringLiteral("profile_override")));
}

TEST_F(DbSchemaTest, AStepOutsideTheKnownOnesIsAnArgumentError) {
    await(db().read([](SqlConnection& connection) {
        // The steps start from versions 1 to 6, so 0 and 7 are the nearest values on either side.
        for (const int from : {0, 7}) {
            try {
                DbMigration::step(connection, from);
                ADD_FAILURE() << "no error for " << from;
            } catch (const std::invalid_argument& error) {
                EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Unknown migration from %1").arg(from));
            }
        }
    }));
}

TEST_F(DbSchemaTest, AFailedOpenIsTriedAgainByTheNextStatement) {
    writeFixture(path(), 8);
    EXPECT_TRUE(failureOf<DbNewerThanAppException>(db().customStatement(QStringLiteral("SELECT 1"))));
    // The same db() object is used again without closeDb, so the refusal must not be remembered.
    // With version 7 in the file no upgrade step is due, and the unknown extra column does no
    // harm.
    RawDb(path()).exec(QStringLiteral("PRAGMA user_version = 7"));
    EXPECT_NO_THROW(await(db().customStatement(QStringLiteral("SELECT 1"))));
}

TEST_F(DbSchemaTest, DeletingTheFilesClosesFirstAndOpensNothing) {
    // Asked twice: the answer stays.
    EXPECT_EQ(await(db().file()), path());
    EXPECT_EQ(await(db().file()), path());
    await(db().customStatement(QStringLiteral("SELECT 1")));
    // Without this the check after deleteFiles could pass simply because no file was ever written.
    ASSERT_TRUE(QFile::exists(path()));
    await(db().deleteFiles());
    // The database was still open when the deletion was asked for, so the call itself has to take
    // care of closing it.
    EXPECT_FALSE(QFile::exists(path()));
    // The next statement starts a new file.
    await(db().customStatement(QStringLiteral("SELECT 1")));
    closeDb();
    // The new file is a complete one at the current version, so the object stays usable after a
    // deletion.
    EXPECT_EQ(RawDb(path()).userVersion(), 7);
}
