/*
 * Writes salvaged rows back with generated SQL in a single transaction. restoreSalvage validates
 * the whole batch, then hands it to a lambda that asks each entry type for its columns and values
 * and passes them to insertOrReplace.
 */
#include "core/db/db_restore.h"

#include <QStringList>

namespace {

// `names` and `arguments` must pair up by position: three names give "?, ?, ?". Values are bound,
// but table and column names enter the SQL text as given.
void insertOrReplace(SqlConnection& connection, const char* table, const QStringList& names,
                     const std::vector<SqlValue>& arguments) {
    QStringList placeholders;
    for (qsizetype i = 0; i < names.size(); ++i)
        placeholders << QStringLiteral("?");
    connection.execute(QStringLiteral(R"(INSERT OR REPLACE INTO ")") + QString::fromLatin1(table) +
                           QStringLiteral(R"(" ()") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                           placeholders.join(QStringLiteral(", ")) + u')',
                       arguments);
}

} // namespace

QCoro::Task<void> restoreSalvage(Db& db, DbSalvage salvage) {
    // Checked here, before anything is posted: a refused row refuses the whole batch.
    for (const auto& profile : salvage.profiles)
        ProfileEntries::validate(profile, true);
    for (const auto& entry : salvage.appProxy)
        AppProxyEntries::validate(entry, true);
    // The lambda takes ownership of the salvage, so the validation loops must come before this
    // move.
    QCoro::Task<void> batch = db.transaction(
        profileEntriesTable | appProxyEntriesTable, [salvage = std::move(salvage)](SqlConnection& connection) {
            for (const auto& profile : salvage.profiles) {
                // Fresh lists for each row, so no bindings carry over from the one before.
                QStringList names;
                std::vector<SqlValue> arguments;
                ProfileEntries::bindings(profile, names, arguments);
                insertOrReplace(connection, ProfileEntries::tableName, names, arguments);
            }
            for (const auto& entry : salvage.appProxy) {
                QStringList names;
                std::vector<SqlValue> arguments;
                AppProxyEntries::bindings(entry, names, arguments);
                insertOrReplace(connection, AppProxyEntries::tableName, names, arguments);
            }
        });
    co_await batch;
}
