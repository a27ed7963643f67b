/*
 * Brings a database file up to the wanted schema version, using the version number stored in the
 * file as the only record of progress. DbMigration::run reads that number, creates the tables or
 * applies one step inside a transaction, stores the new number and reads again until both agree.
 * From version 3 on, the steps look at the columns really present before changing profile_entries,
 * so a column that is already there does not stop them. The name index lies outside the versions
 * and is made by its own call.
 */
#include "core/db/db_steps.h"

#include "core/db/app_proxy_entries.h"
#include "core/db/db_exceptions.h"
#include "core/db/profile_entries.h"

#include <stdexcept>

namespace {

const QString profileEntries = QStringLiteral("profile_entries");

// profile_entries as version 2 created it.
const QString version2Columns = QStringLiteral(
    R"("id" TEXT NOT NULL, "type" TEXT NOT NULL, "active" INTEGER NOT NULL CHECK ("active" IN (0, 1)), )"
    R"("name" TEXT NOT NULL, "url" TEXT NULL, "last_update" TEXT NOT NULL, "update_interval" INTEGER NULL, )"
    R"("upload" INTEGER NULL, "download" INTEGER NULL, "total" INTEGER NULL, "expire" TEXT NULL, )"
    R"("web_page_url" TEXT NULL, "support_url" TEXT NULL, PRIMARY KEY ("id"))");

bool foreignKeysOn(SqlConnection& connection) {
    bool on = false;
    connection.select(QStringLiteral("PRAGMA foreign_keys"), {}, [&](const SqlRow& row) { on = row.integer(0) != 0; });
    return on;
}

} // namespace

// A file at 4 with target 7 takes three rounds, 4 to 5, 5 to 6 and 6 to 7, and a fourth read ends
// the loop. A file at 0 needs one round of work.
void DbMigration::run(SqlConnection& connection, int schemaVersion) {
    for (;;) {
        const int seen = connection.userVersion();
        if (seen > schemaVersion)
            throw DbNewerThanAppException(seen, schemaVersion);
        if (seen == schemaVersion)
            return;
        // The rebuild of step 1 to 2 needs foreign keys off, which SQLite only changes outside a transaction.
        const bool restoreForeignKeys = seen == 1 && foreignKeysOn(connection);
        // With foreign keys on, DROP TABLE first deletes the table's rows, which could set off
        // cascades in tables that refer to profile_entries.
        if (restoreForeignKeys)
            connection.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        try {
            transaction(connection, [&] {
                // Another program opening the same folder may have moved the file on while we waited for the lock.
                const int stored = connection.userVersion();
                // If the file went from 4 to 5 during the wait, running step 4 again would be
                // wrong. Returning commits an empty transaction, and the loop goes on from 5.
                if (stored != seen)
                    return;
                if (stored == 0) {
                    onCreate(connection);
                    // onCreate builds the tables in their current form, so a new file skips the
                    // steps and gets the final version at once.
                    connection.setUserVersion(schemaVersion);
                } else {
                    step(connection, stored);
                    // One more than before, not the target, so that the next round picks the
                    // following step.
                    connection.setUserVersion(stored + 1);
                }
            });
        } catch (...) {
            // The setting belongs to the connection and would stay off after a failure. By now the
            // transaction has been rolled back, so SQLite accepts the change.
            if (restoreForeignKeys)
                connection.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
            throw;
        }
        if (restoreForeignKeys)
            connection.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    }
}

// Needs profile_entries to exist, so call it after run. IF NOT EXISTS covers another program
// making the index between the look and the creation.
void DbMigration::ensureNameIndex(SqlConnection& connection) {
    bool present = false;
    connection.select(QStringLiteral(R"(SELECT 1 FROM "sqlite_master" WHERE "type" = 'index' AND "name" = ?1)"),
                      {QStringLiteral("profile_entries_name")}, [&](const SqlRow&) { present = true; });
    if (!present)
        connection.execute(
            QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "profile_entries_name" ON "profile_entries" ("name"))"));
}

void DbMigration::onCreate(SqlConnection& connection) {
    connection.execute(ProfileEntries::createStatement());
    connection.execute(AppProxyEntries::createStatement());
}

void DbMigration::step(SqlConnection& connection, int from) {
    switch (from) {
    case 1:
        return from1To2(connection);
    case 2:
        return from2To3(connection);
    case 3:
        return from3To4(connection);
    case 4:
        return from4To5(connection);
    case 5:
        return from5To6(connection);
    case 6:
        return from6To7(connection);
    // Reached when the target is raised without a step for it: a file at 7 with target 8 ends
    // here, and the transaction rolls back.
    default:
        throw std::invalid_argument(QStringLiteral("Unknown migration from %1").arg(from).toStdString());
    }
}

// A missing table gives no rows and so counts as lacking the column.
bool DbMigration::columnExists(SqlConnection& connection, const QString& table, const QString& column) {
    bool found = false;
    // The table name is one of our own constants; a pragma cannot take it as a parameter.
    connection.select(QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(");"), {},
                      [&](const SqlRow& row) {
                          const int nameIndex = row.indexOf(QStringLiteral("name"));
                          if (nameIndex >= 0 && row.text(nameIndex) == column)
                              found = true;
                      });
    return found;
}

// A body that returns early still commits; only an exception rolls back. Calls cannot be nested,
// since SQLite refuses BEGIN inside a transaction.
void DbMigration::transaction(SqlConnection& connection, const std::function<void()>& body) {
    // The write lock is taken first: a deferred transaction that reads and then writes is refused at once, without
    // the busy wait, when another program wrote in between.
    connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        body();
        // Inside the try, so that a failed commit is rolled back too and leaves no transaction
        // open.
        connection.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            connection.execute(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The failure that made us roll back is the one worth reporting.
        }
        throw;
    }
}

// Rebuilds the table, since SQLite's ADD COLUMN refuses a NOT NULL column without a default, such
// as "type". Every row carried over becomes 'remote'.
void DbMigration::from1To2(SqlConnection& connection) {
    // Indexes, triggers and views on the old table are dropped with it and made again on the new one.
    QStringList dependents;
    // Must be read before the drop, which removes these entries. "sql" is NULL for the indexes
    // SQLite makes itself for keys; the new table brings its own.
    connection.select(QStringLiteral("SELECT \"sql\" FROM \"sqlite_master\" WHERE \"tbl_name\" = ?1 AND \"type\" IN "
                                     "('index', 'trigger', 'view') AND \"sql\" IS NOT NULL"),
                      {profileEntries}, [&](const SqlRow& row) { dependents << row.text(0); });
    // Uses the fixed version 2 columns, not the current create statement, because the later steps
    // add their columns themselves.
    connection.execute(QStringLiteral(R"(CREATE TABLE "tmp_for_copy_profile_entries" ()") + version2Columns +
                       QStringLiteral(");"));
    connection.execute(QStringLiteral(
        R"(INSERT INTO "tmp_for_copy_profile_entries" ("id", "type", "active", "name", "url", "last_update", )"
        R"("update_interval", "upload", "download", "total", "expire", "web_page_url", "support_url") )"
        R"(SELECT "id", 'remote', "active", "name", "url", "last_update", "update_interval", "upload", )"
        R"("download", "total", "expire", "web_page_url", "support_url" FROM "profile_entries";)"));
    connection.execute(QStringLiteral(R"(DROP TABLE "profile_entries";)"));
    connection.execute(QStringLiteral(R"(ALTER TABLE "tmp_for_copy_profile_entries" RENAME TO "profile_entries";)"));
    // The saved statements name profile_entries, so they can only run once the new table bears
    // that name.
    for (const auto& statement : std::as_const(dependents))
        connection.execute(statement);
}

void DbMigration::from2To3(SqlConnection& connection) {
    connection.execute(QStringLiteral(
        R"(CREATE TABLE IF NOT EXISTS "geo_asset_entries" ("id" TEXT NOT NULL, "type" TEXT NOT NULL, )"
        R"("active" INTEGER NOT NULL CHECK ("active" IN (0, 1)), "name" TEXT NOT NULL, )"
        R"("provider_name" TEXT NOT NULL, "version" TEXT NULL, "last_check" TEXT NULL, PRIMARY KEY ("id"), )"
        R"(UNIQUE ("name", "provider_name"));)"));
}

// ADD COLUMN fails on a name already in use, hence the check. Existing rows get NULL.
void DbMigration::from3To4(SqlConnection& connection) {
    if (!columnExists(connection, profileEntries, QStringLiteral("test_url")))
        connection.execute(QStringLiteral(R"(ALTER TABLE "profile_entries" ADD COLUMN "test_url" TEXT NULL;)"));
}

// With only "test_url" present, the rename keeps its values; with neither column, an empty
// "profile_override" is added; with both, "profile_override" wins and the "test_url" values are
// lost.
void DbMigration::from4To5(SqlConnection& connection) {
    connection.execute(QStringLiteral(R"(DROP TABLE IF EXISTS "geo_asset_entries";)"));
    // Both answers are taken before any change, as the rename would alter them.
    const bool hasTestUrl = columnExists(connection, profileEntries, QStringLiteral("test_url"));
    const bool hasProfileOverride = columnExists(connection, profileEntries, QStringLiteral("profile_override"));
    if (!hasProfileOverride) {
        if (hasTestUrl)
            connection.execute(
                QStringLiteral(R"(ALTER TABLE "profile_entries" RENAME COLUMN "test_url" TO "profile_override";)"));
        else
            connection.execute(
                QStringLiteral(R"(ALTER TABLE "profile_entries" ADD COLUMN "profile_override" TEXT NULL;)"));
    } else if (hasTestUrl) {
        connection.execute(QStringLiteral(R"(ALTER TABLE "profile_entries" DROP COLUMN "test_url";)"));
    }
    if (!columnExists(connection, profileEntries, QStringLiteral("user_override")))
        connection.execute(QStringLiteral(R"(ALTER TABLE "profile_entries" ADD COLUMN "user_override" TEXT NULL;)"));
    if (!columnExists(connection, profileEntries, QStringLiteral("populated_headers")))
        connection.execute(
            QStringLiteral(R"(ALTER TABLE "profile_entries" ADD COLUMN "populated_headers" TEXT NULL;)"));
    connection.execute(AppProxyEntries::createStatement());
}

// Drops the stored values too, including those step 4 to 5 carried over from "test_url".
void DbMigration::from5To6(SqlConnection& connection) {
    if (columnExists(connection, profileEntries, QStringLiteral("profile_override")))
        connection.execute(QStringLiteral(R"(ALTER TABLE "profile_entries" DROP COLUMN "profile_override";)"));
}

// The default is required to add a NOT NULL column and gives existing rows 0.
void DbMigration::from6To7(SqlConnection& connection) {
    if (!columnExists(connection, profileEntries, QStringLiteral("pinned")))
        connection.execute(QStringLiteral(R"(ALTER TABLE "profile_entries" ADD COLUMN "pinned" INTEGER NOT NULL )"
                                          R"(DEFAULT 0 CHECK ("pinned" IN (0, 1));)"));
}
