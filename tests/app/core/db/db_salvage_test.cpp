/*
 * Runs salvageDb over a table of broken, old, foreign and damaged database files and checks which
 * profiles and app proxy rows come back. Each case pairs a builder, which writes the database and
 * the profile folder to disk, with a check on the result; the two share nothing but the files, so
 * a damage case leaves a copy of the lost page beside the database for its check to read. The one
 * parameterised test builds, snapshots the file, salvages, checks, and then compares the file with
 * the snapshot. Profiles are expected in row order, followed by those made up for profile files
 * that have no row.
 */
#include "core/db/db_salvage.h"
#include "salvage_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace salvagetest;

namespace {

// A nullable column given a value (which may be null), as the salvage fills every column of a row.
template <typename T>
Value<std::optional<T>> given(std::optional<T> value) {
    // std::in_place makes the argument the wrapped value, so given(std::nullopt) is a column that
    // is present and null. That is not equal to an empty Value, which means the column was not
    // given at all; expectRecovered looks for the latter.
    return Value<std::optional<T>>(std::in_place, std::move(value));
}

// The fixed time handed to salvageDb as the present, so fallback dates can be compared exactly.
// Equality of QDateTime compares instants, so the conversion to local time does not tie the tests
// to one time zone.
const QDateTime kNow = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC).toLocalTime();

// Columns without declared types keep every value as written (no affinity turns 1700000000 into text), as a
// file written by hand or by a foreign tool may.
void makeUntyped(dbtest::RawDb& db) {
    db.exec(QStringLiteral("CREATE TABLE profile_entries (id, type, active, name, url, last_update, update_interval, "
                           "upload, download, total, expire, web_page_url, support_url, populated_headers, "
                           "user_override, pinned)"));
    // The inserts into this table give no column list, so their values depend on this column
    // order.
    db.exec(QStringLiteral("CREATE TABLE app_proxy_entries (mode, pkg_name, flags)"));
}

// Rows of ~200 bytes in 4096-byte pages: 400 of them fill a few dozen leaf pages.
void makeManyRows(dbtest::RawDb& db) {
    // The page size takes effect only while the file is still empty, so this has to come before
    // makeCurrent creates the tables. The damage cases compute byte offsets from 4096.
    db.exec(QStringLiteral("PRAGMA page_size = 4096"));
    makeCurrent(db);
    // One transaction for all the inserts spares a commit, with its write to disk, for each of the
    // 400 rows.
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 400; ++i) {
        // The id is padded to four digits, so row 7 becomes p-0007. With a fixed width no id is
        // part of another, which lets the damage checks search raw page bytes for an id, and text
        // order equals insertion order.
        db.exec(QStringLiteral(R"(INSERT INTO profile_entries (id, type, active, name, url, last_update, support_url)
            VALUES ('p-%1', 'local', 0, 'n%1', NULL, '2024-01-02T03:04:05.000Z', '%2'))")
                    .arg(i, 4, 10, QChar(u'0'))
                    .arg(QString(160, u'x')));
    }
    db.exec(QStringLiteral("COMMIT"));
}

// The ids in the order makeManyRows inserts them; both must keep the same format and the same
// count of 400.
QStringList manyIds() {
    QStringList all;
    for (int i = 0; i < 400; ++i)
        all << QStringLiteral("p-%1").arg(i, 4, 10, QChar(u'0'));
    return all;
}

// Throws when the id is absent, which fails the running test instead of reading a wrong row. The
// reference points into the salvage and is valid only as long as that object lives.
const ProfileEntriesCompanion& byId(const DbSalvage& salvage, const QString& id) {
    for (const auto& profile : salvage.profiles) {
        if (*profile.id == id)
            return profile;
    }
    throw std::runtime_error("no profile " + id.toStdString());
}

// What a profile looks like when only its file was found: local, inactive and dated kNow. The url
// and pinned columns must be absent, not null or false, unlike in a profile read from a row.
void expectRecovered(const ProfileEntriesCompanion& profile, const QString& name) {
    EXPECT_EQ(profile.name, name);
    EXPECT_EQ(profile.type, ProfileType::local);
    EXPECT_EQ(profile.active, false);
    EXPECT_EQ(profile.lastUpdate, kNow);
    EXPECT_FALSE(profile.url.has_value());
    EXPECT_FALSE(profile.pinned.has_value());
}

// One row of the test table. Both functions return void because the ASSERT macros need that, and a
// failed ASSERT leaves only the lambda it stands in, not the whole test.
struct SalvageCase {
    const char* name;
    // Builds the old database at `file` (db.sqlite) and the profile folder `configs`.
    std::function<void(const QString& file, const QString& configs)> make;
    // Gets the database path too, so that it can find files the builder left next to it.
    std::function<void(const DbSalvage& salvage, const QString& file)> check;
};

// The salvage takes the profile id from the file name, so a minimal content is enough here.
void touch(const QString& configs, const QString& name) {
    writeBytes(QDir(configs).filePath(name), "{}");
}

const SalvageCase kCases[] = {
    {"missingFileGivesOnlyOrphanFiles",
     [](const QString&, const QString& configs) { touch(configs, QStringLiteral("x.json")); },
     [](const DbSalvage& salvage, const QString&) {
         // The id is the file name without its extension, and the display name is a running number
         // that starts at 1.
         ASSERT_EQ(ids(salvage.profiles), QStringList{QStringLiteral("x")});
         expectRecovered(salvage.profiles.front(), QStringLiteral("Recovered 1"));
         EXPECT_TRUE(salvage.appProxy.empty());
     }},
    {"randomBytesGiveNoRowsButStillTheOrphanFiles",
     [](const QString& file, const QString& configs) {
         // 16384 bytes are four pages of 4096, so the file has a plausible size but no readable
         // structure.
         writeBytes(file, randomBytes(16384));
         touch(configs, QStringLiteral("a.json"));
     },
     [](const DbSalvage& salvage, const QString&) { EXPECT_EQ(ids(salvage.profiles), QStringList{QStringLiteral("a")}); }},
    {"onlyTheFirstOfTwoActiveRowsStaysActive",
     [](const QString& file, const QString&) {
         dbtest::RawDb db(file);
         makeCurrent(db);
         // The inactive row comes first on purpose: p2 must win as the first active row, not as
         // the first row.
         addProfile(db, QStringLiteral("p1"), false);
         addProfile(db, QStringLiteral("p2"), true);
         addProfile(db, QStringLiteral("p3"), true);
     },
     [](const DbSalvage& salvage, const QString&) {
         ASSERT_EQ(ids(salvage.profiles), (QStringList{"p1", "p2", "p3"}));
         EXPECT_EQ(byId(salvage, "p1").active, false);
         EXPECT_EQ(byId(salvage, "p2").active, true);
         EXPECT_EQ(byId(salvage, "p3").active, false);
     }},
    {"orphanFilesSkipTemporaryFilesAndIdsThatHaveARow",
     [](const QString& file, const QString& configs) {
         dbtest::RawDb db(file);
         makeCurrent(db);
         addProfile(db, QStringLiteral("c"), true);
         // Three outcomes in one folder: a.json has no row and is recovered, b.tmp.json is skipped
         // as temporary, and c.json already belongs to the row c.
         for (const auto* name : {"a.json", "b.tmp.json", "c.json"})
             touch(configs, QString::fromLatin1(name));
     },
     [](const DbSalvage& salvage, const QString&) {
         // Profiles from rows come before recovered ones, hence c ahead of a. The recovered one is
         // still number 1, so neither the existing row nor the skipped file uses up a number.
         ASSERT_EQ(ids(salvage.profiles), (QStringList{"c", "a"}));
         expectRecovered(byId(salvage, "a"), QStringLiteral("Recovered 1"));
     }},
    {"orphansAreNumberedInIdOrderAndFoldersAreNoFiles",
     [](const QString&, const QString& configs) {
         // Written in the order z, m while the check expects m, z, so neither creation order nor
         // chance can satisfy it.
         touch(configs, QStringLiteral("z.json"));
         touch(configs, QStringLiteral("m.json"));
         // A folder whose name ends like a profile file must yield no profile. QDir::mkdir creates
         // no missing parents, so the configs folder has to exist by the time this runs.
         QDir(configs).mkdir(QStringLiteral("folder.json"));
     },
     [](const DbSalvage& salvage, const QString&) {
         ASSERT_EQ(ids(salvage.profiles), (QStringList{"m", "z"}));
         EXPECT_EQ(byId(salvage, "m").name, "Recovered 1");
         EXPECT_EQ(byId(salvage, "z").name, "Recovered 2");
     }},
    {"versionOneRowsWithoutTypePinnedAndOverride",
     [](const QString& file, const QString&) {
         dbtest::RawDb db(file);
         // This layout has no type, populated_headers, user_override or pinned column, and there
         // is no app proxy table either.
         db.exec(QStringLiteral(
             "CREATE TABLE profile_entries (id TEXT NOT NULL PRIMARY KEY, active INTEGER NOT NULL, name TEXT NOT "
             "NULL, url TEXT, last_update TEXT NOT NULL, update_interval INTEGER, upload INTEGER, download "
             "INTEGER, total INTEGER, expire TEXT, web_page_url TEXT, support_url TEXT)"));
         db.exec(QStringLiteral("PRAGMA user_version = 1"));
         db.exec(QStringLiteral("INSERT INTO profile_entries VALUES ('r', 1, 'Remote', 'https://example.com/s', "
                                "'2024-01-02T03:04:05.000Z', 5400, 1, 2, 3, NULL, NULL, NULL)"));
         db.exec(QStringLiteral("INSERT INTO profile_entries VALUES ('l', 0, 'Local', NULL, "
                                "'2024-01-02T03:04:05.000Z', NULL, NULL, NULL, NULL, NULL, NULL, NULL)"));
     },
     [](const DbSalvage& salvage, const QString&) {
         const auto& remote = byId(salvage, "r");
         // Without a type column the url decides: r has one and becomes remote, l has none and
         // becomes local.
         EXPECT_EQ(remote.type, ProfileType::remote);
         EXPECT_EQ(remote.pinned, false);
         // The missing nullable column comes back as a given null, while the missing pinned column
         // above reads as false.
         EXPECT_EQ(remote.userOverride, given<QString>(std::nullopt));
         // The stored interval counts seconds and the salvaged one is a duration in microseconds,
         // so 5400 becomes 5400000000.
         EXPECT_EQ(remote.updateInterval, given<std::chrono::microseconds>(std::chrono::microseconds(std::chrono::seconds(5400))));
         EXPECT_EQ(remote.total, given<std::int64_t>(3));
         EXPECT_EQ(byId(salvage, "l").type, ProfileType::local);
     }},
    {"datesInEveryFormAndOutOfRangeDatesAreMissing",
     [](const QString& file, const QString&) {
         dbtest::RawDb db(file);
         makeUntyped(db);
         // Both dates are pasted in as SQL literals, quotes included, so each call chooses between
         // text, a number and NULL. The columns left out, such as type and active, are null.
         const auto row = [&](const char* id, const QString& lastUpdate, const QString& expire) {
             db.exec(QStringLiteral("INSERT INTO profile_entries (id, name, last_update, expire) VALUES ('%1', "
                                    "'n', %2, %3)")
                         .arg(QString::fromLatin1(id), lastUpdate, expire));
         };
         // Midnight at offset +02:00 is 22:00 UTC on the day before, so the expected expiry falls
         // on 2029-12-31.
         row("iso", QStringLiteral("'2024-01-02T03:04:05.000Z'"), QStringLiteral("'2030-01-01T00:00:00.000 +02:00'"));
         row("integer", QStringLiteral("1700000000"), QStringLiteral("NULL"));
         // Digits stored as text count as epoch seconds just like an integer does, but the
         // fractional 1.5 is not accepted as a date and leaves expire null.
         row("integerText", QStringLiteral("'1700000000'"), QStringLiteral("1.5"));
         row("farExpire", QStringLiteral("'2024-01-02T03:04:05.000Z'"), QStringLiteral("100000000000000000"));
         row("farLastUpdate", QStringLiteral("'99999999999999'"), QStringLiteral("'not a date'"));
     },
     [](const DbSalvage& salvage, const QString&) {
         ASSERT_EQ(ids(salvage.profiles), (QStringList{"iso", "integer", "integerText", "farExpire", "farLastUpdate"}));
         const QDateTime epochDate = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
         EXPECT_EQ(byId(salvage, "iso").lastUpdate, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
         EXPECT_EQ(byId(salvage, "iso").expire,
                   given<QDateTime>(QDateTime(QDate(2029, 12, 31), QTime(22, 0), Qt::UTC)));
         EXPECT_EQ(byId(salvage, "integer").lastUpdate, epochDate);
         // Equality alone would also accept a UTC value for the same instant, so the time spec is
         // checked separately.
         EXPECT_EQ(byId(salvage, "integer").lastUpdate->timeSpec(), Qt::LocalTime);
         EXPECT_EQ(byId(salvage, "integerText").lastUpdate, epochDate);
         EXPECT_EQ(byId(salvage, "integerText").expire, given<QDateTime>(std::nullopt));
         // Beyond the representable range: the date is missing, the row stays.
         EXPECT_EQ(byId(salvage, "farExpire").expire, given<QDateTime>(std::nullopt));
         // lastUpdate may not be null, so an unusable date falls back to the time passed in, while
         // an unusable expire simply becomes null.
         EXPECT_EQ(byId(salvage, "farLastUpdate").lastUpdate, kNow);
         EXPECT_EQ(byId(salvage, "farLastUpdate").expire, given<QDateTime>(std::nullopt));
     }},
    {"typeComesFromItsNameOrElseFromTheUrl",
     [](const QString& file, const QString&) {
         dbtest::RawDb db(file);
         makeUntyped(db);
         // A known type name wins even against the url: remote without a url stays remote, and
         // local with one stays local. Only the unknown name odd falls back to the url, where an
         // empty string counts as none.
         db.exec(QStringLiteral("INSERT INTO profile_entries (id, type, name, url) VALUES "
                                "('remoteNoUrl', 'remote', 'a', NULL), ('oddWithUrl', 'odd', 'b', 'https://x'), "
                                "('oddNoUrl', 'odd', 'c', ''), ('localWithUrl', 'local', 'd', 'https://y')"));
     },
     [](const DbSalvage& salvage, const QString&) {
         EXPECT_EQ(byId(salvage, "remoteNoUrl").type, ProfileType::remote);
         EXPECT_EQ(byId(salvage, "oddWithUrl").type, ProfileType::remote);
         EXPECT_EQ(byId(salvage, "oddNoUrl").type, ProfileType::local);
         EXPECT_EQ(byId(salvage, "localWithUrl").type, ProfileType::local);
     }},
    {"textInIntegerColumnsIsReadWhereItIsANumber",
     [](const QString& file, const QString&) {
         dbtest::RawDb db(file);
         makeUntyped(db);
         // Surrounding blanks are tolerated, so ' 34 ' gives 34, and the real 5.7 is cut to 5.
         // Text that is no number gives null in the nullable upload column and false in pinned.
         db.exec(QStringLiteral("INSERT INTO profile_entries (id, name, active, update_interval, upload, download, "
                                "total, pinned) VALUES ('t', 'n', '1', '90', 'lots', ' 34 ', 5.7, 'x')"));
         // Any nonzero number counts as true, so pinned 2 is true. -1e300 does not fit into 64
         // bits and must become null, not a clamped or wrapped value.
         db.exec(QStringLiteral("INSERT INTO profile_entries (id, name, pinned, upload) VALUES (42, 7, 2, -1e300)"));
     },
     [](const DbSalvage& salvage, const QString&) {
         const auto& text = byId(salvage, "t");
         EXPECT_EQ(text.active, true);
         EXPECT_EQ(text.updateInterval, given<std::chrono::microseconds>(std::chrono::microseconds(std::chrono::seconds(90))));
         EXPECT_EQ(text.upload, given<std::int64_t>(std::nullopt));
         EXPECT_EQ(text.download, given<std::int64_t>(34));
         EXPECT_EQ(text.total, given<std::int64_t>(5));
         EXPECT_EQ(text.pinned, false);
         // Numbers in text columns read as their decimal text.
         const auto& numbers = byId(salvage, "42");
         EXPECT_EQ(numbers.name, "7");
         EXPECT_EQ(numbers.pinned, true);
         EXPECT_EQ(numbers.upload, given<std::int64_t>(std::nullopt));
     }},
    {"rowsWithoutIdAreLeftOutAndEmptyNamesTakeTheId",
     [](const QString& file, const QString&) {
         dbtest::RawDb db(file);
         makeUntyped(db);
         // A null id and an empty id both drop the row, since nothing could identify it. A null
         // name and an empty name are both replaced by the id.
         db.exec(QStringLiteral("INSERT INTO profile_entries (id, name) VALUES (NULL, 'a'), ('', 'b'), ('c', ''), "
                                "('d', NULL)"));
     },
     [](const DbSalvage& salvage, const QString&) {
         ASSERT_EQ(ids(salvage.profiles), (QStringList{"c", "d"}));
         EXPECT_EQ(byId(salvage, "c").name, "c");
         EXPECT_EQ(byId(salvage, "d").name, "d");
         EXPECT_EQ(byId(salvage, "d").lastUpdate, kNow);
     }},
    {"appProxyRowsOfUnknownModeOrWithoutPackageAreLeftOut",
     [](const QString& file, const QString&) {
         dbtest::RawDb db(file);
         makeUntyped(db);
         // Two rows fall out, one for its unknown mode and one for its empty package name. Of the
         // others, null flags read as 0 and the text '2' as 2.
         db.exec(QStringLiteral("INSERT INTO app_proxy_entries VALUES ('include', 'a', 3), ('exclude', 'b', NULL), "
                                "('other', 'c', 1), ('include', '', 1), ('exclude', 'e', '2')"));
     },
     [](const DbSalvage& salvage, const QString&) {
         ASSERT_EQ(salvage.appProxy.size(), 3u);
         EXPECT_EQ(salvage.appProxy[0], AppProxyEntriesCompanion::insert(AppProxyMode::include, "a", 3));
         EXPECT_EQ(salvage.appProxy[1], AppProxyEntriesCompanion::insert(AppProxyMode::exclude, "b", 0));
         EXPECT_EQ(salvage.appProxy[2], AppProxyEntriesCompanion::insert(AppProxyMode::exclude, "e", 2));
     }},
    {"aNewerSchemaKeepsEveryRow",
     [](const QString& file, const QString&) {
         dbtest::RawDb db(file);
         makeCurrent(db);
         db.exec(QStringLiteral("ALTER TABLE profile_entries ADD COLUMN colour TEXT"));
         // The app schema is version 7, so a normal open would refuse this file; the salvage must
         // read it all the same and ignore the extra column.
         db.exec(QStringLiteral("PRAGMA user_version = 8"));
         addProfile(db, QStringLiteral("p1"), true);
         addProfile(db, QStringLiteral("p2"), false, QStringLiteral("Second"));
         db.exec(QStringLiteral("INSERT INTO app_proxy_entries (mode, pkg_name) VALUES ('include', 'pkg')"));
     },
     [](const DbSalvage& salvage, const QString&) {
         ASSERT_EQ(ids(salvage.profiles), (QStringList{"p1", "p2"}));
         EXPECT_EQ(byId(salvage, "p2").name, "Second");
         EXPECT_EQ(byId(salvage, "p2").url, given<QString>(QStringLiteral("https://example.com/p2")));
         EXPECT_EQ(salvage.appProxy.size(), 1u);
     }},
    {"aTruncatedFileKeepsTheRowsBeforeTheCut",
     [](const QString& file, const QString&) {
         {
             // The inner scope ends the connection before the file is cut, so no open database
             // still works on it.
             dbtest::RawDb db(file);
             makeManyRows(db);
         }
         QFile(file).resize(QFileInfo(file).size() * 6 / 10);
     },
     [](const DbSalvage& salvage, const QString&) {
         const QStringList got = ids(salvage.profiles);
         // The exact count depends on how SQLite lays out the pages, so only bounds are checked: a
         // good share survives, and the cut did cost rows.
         EXPECT_GT(got.size(), 50);
         EXPECT_LT(got.size(), 400);
         // The survivors must be an unbroken run from p-0000 on, with no gap and no row out of
         // place.
         EXPECT_EQ(got, manyIds().mid(0, got.size()));
     }},
    {"aDamagedPageLosesOnlyItsOwnRows",
     [](const QString& file, const QString&) {
         {
             dbtest::RawDb db(file);
             makeManyRows(db);
         }
         QByteArray bytes = readBytes(file);
         // The table leaf holding p-0200; its page type byte no longer names any page.
         for (const int page : tableLeafPages(bytes)) {
             // SQLite numbers pages from 1, so page n starts at byte (n - 1) * 4096. mid makes a
             // copy, which keeps the page as it was before the next step alters its first byte.
             const QByteArray content = bytes.mid((page - 1) * 4096, 4096);
             if (content.contains("p-0200")) {
                 bytes[(page - 1) * 4096] = '\x07';
                 // Saved for the check, which reads from this copy which ids the damaged page
                 // held.
                 writeBytes(file + QStringLiteral(".damaged"), content);
                 break;
             }
         }
         writeBytes(file, bytes);
     },
     [](const DbSalvage& salvage, const QString& file) {
         // Every row but those of the damaged page (their ids stand in its copy) survives, in order.
         const QByteArray damaged = readBytes(file + QStringLiteral(".damaged"));
         // Without the copy no page was damaged, and the comparison below would prove nothing.
         ASSERT_FALSE(damaged.isEmpty());
         QStringList expected;
         for (const auto& id : manyIds()) {
             if (!damaged.contains(id.toLatin1()))
                 expected << id;
         }
         // Makes sure that at least six of the 400 rows were lost, so the damage hit a page full
         // of rows.
         EXPECT_LT(expected.size(), 395);
         EXPECT_EQ(ids(salvage.profiles), expected);
     }},
    {"aDestroyedRootPageLosesNoLeafRow",
     [](const QString& file, const QString&) {
         int root = 0;
         {
             dbtest::RawDb db(file);
             makeManyRows(db);
             // The root page number must be asked for while the database is still intact and open;
             // afterwards the file is handled as plain bytes.
             root = db.value(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'profile_entries'")).toInt();
         }
         // Guards the offset below: 0 would mean the table was not found, and page 1 begins with
         // the file header instead of a page type byte.
         ASSERT_GT(root, 1);
         QByteArray bytes = readBytes(file);
         // The root of a table of a few dozen leaves is the one interior page above them.
         ASSERT_EQ(static_cast<unsigned char>(bytes.at((root - 1) * 4096)), 0x05);
         // Exactly one page is replaced by the same number of bytes, so every other page keeps its
         // offset. The tree no longer leads to any leaf after this.
         bytes.replace((root - 1) * 4096, 4096, randomBytes(4096));
         writeBytes(file, bytes);
     },
     [](const DbSalvage& salvage, const QString&) {
         // Every row lies intact in a leaf page; the page reader finds them all, in rowid order.
         EXPECT_EQ(ids(salvage.profiles), manyIds());
         // Looks at a whole value as well, since matching ids alone would not show that the rest
         // of the row was decoded.
         EXPECT_EQ(byId(salvage, "p-0123").supportUrl, given<QString>(QString(160, u'x')));
     }},
    {"randomBytesOverChosenPagesLoseOnlyTheirRows",
     [](const QString& file, const QString&) {
         {
             dbtest::RawDb db(file);
             makeManyRows(db);
             // A row in the second table, so the check can tell that damage to profile pages does
             // not spread to it.
             db.exec(QStringLiteral("INSERT INTO app_proxy_entries (mode, pkg_name, flags) VALUES ('exclude', 'pkg', 2)"));
         }
         QByteArray bytes = readBytes(file);
         // Overwrites the pages inside bytes and returns what stood in them, the only record of
         // which ids must now be missing.
         const QByteArray destroyed = destroyLeafPages(bytes, {3, 4, 11});
         ASSERT_FALSE(destroyed.isEmpty());
         writeBytes(file + QStringLiteral(".damaged"), destroyed);
         writeBytes(file, bytes);
     },
     [](const DbSalvage& salvage, const QString& file) {
         const QByteArray destroyed = readBytes(file + QStringLiteral(".damaged"));
         QStringList expected;
         for (const auto& id : manyIds()) {
             if (!destroyed.contains(id.toLatin1()))
                 expected << id;
         }
         // At least eleven rows have to be gone, which confirms that the destroyed pages held
         // profiles.
         EXPECT_LT(expected.size(), 390);
         EXPECT_EQ(ids(salvage.profiles), expected);
         ASSERT_EQ(salvage.appProxy.size(), 1u);
         EXPECT_EQ(salvage.appProxy.front().flags, Value<std::int64_t>(2));
     }},
};

// Each case gets its own temporary folder. The fixture only names the two paths and creates
// neither, so a builder can leave the database out.
class DbSalvageTable : public ::testing::TestWithParam<SalvageCase> {
protected:
    QTemporaryDir dir;
    QString file() const { return QDir(dir.path()).filePath(QStringLiteral("db.sqlite")); }
    QString configs() const { return QDir(dir.path()).filePath(QStringLiteral("configs")); }
};

// The snapshot has to lie between make and salvageDb: earlier there is no file yet, later a change
// made by the salvage would go unnoticed.
TEST_P(DbSalvageTable, readsWhatCanBeRead) {
    const SalvageCase& salvageCase = GetParam();
    salvageCase.make(file(), configs());
    const QByteArray before = readBytes(file());
    const DbSalvage salvage = salvageDb(file(), configs(), kNow);
    salvageCase.check(salvage, file());
    // The old file is never changed.
    EXPECT_EQ(readBytes(file()), before);
}

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// or underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, DbSalvageTable, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
