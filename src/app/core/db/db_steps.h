#pragma once

#include "core/db/sql_connection.h"

#include <QString>

#include <functional>

// Creation and step-by-step upgrade of the schema, run on the worker when the connection opens.
class DbMigration {
public:
    // Brings an open connection to `schemaVersion`: creates every table in a new file (version 0), upgrades an
    // older one a step at a time (each step and its new version in one transaction, so a failure leaves the
    // file at the last finished step), refuses a newer one with DbNewerThanAppException without writing.
    static void run(SqlConnection& connection, int schemaVersion);

    // The index on profile_entries' "name", created when missing: an insert looks its name up to keep it unique,
    // which without the index reads the whole table each time.
    static void ensureNameIndex(SqlConnection& connection);

    // Creates profile_entries, then app_proxy_entries.
    static void onCreate(SqlConnection& connection);
    // The step from `from` to `from` + 1; std::invalid_argument "Unknown migration from N" outside 1 to 6.
    static void step(SqlConnection& connection, int from);
    // Whether `table` has a column named exactly `column`.
    static bool columnExists(SqlConnection& connection, const QString& table, const QString& column);

private:
    static void transaction(SqlConnection& connection, const std::function<void()>& body);
    static void from1To2(SqlConnection& connection);
    static void from2To3(SqlConnection& connection);
    static void from3To4(SqlConnection& connection);
    static void from4To5(SqlConnection& connection);
    static void from5To6(SqlConnection& connection);
    static void from6To7(SqlConnection& connection);
};
