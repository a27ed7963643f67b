/*
 * Stores per-app routing marks as one row per mode and package, with the marks combined as bits in
 * the flags column. Each operation hands a lambda with its own copies of the arguments to the
 * database, which runs it on a worker, and the calling coroutine awaits the result. Writes name
 * the table, the same one the display stream watches, so a change reaches the shown list. Rows
 * left without a mark are deleted by the toggle, by the revert and by the import.
 */
#include "features/app_based_routing/data/app_proxy_dao.h"

using namespace Qt::StringLiterals;

namespace {

const QString selectOfMode =
    u"SELECT \"mode\", \"pkg_name\", \"flags\" FROM \"app_proxy_entries\" WHERE \"mode\" = ?"_s;
const QString flagsOf = u"SELECT \"flags\" FROM \"app_proxy_entries\" WHERE \"mode\" = ? AND \"pkg_name\" = ?"_s;
const QString insertRow = u"INSERT INTO \"app_proxy_entries\" (\"mode\", \"pkg_name\", \"flags\") VALUES (?, ?, ?)"_s;
const QString updateFlags = u"UPDATE \"app_proxy_entries\" SET \"flags\" = ? WHERE \"mode\" = ? AND \"pkg_name\" = ?"_s;
const QString deleteRow = u"DELETE FROM \"app_proxy_entries\" WHERE \"mode\" = ? AND \"pkg_name\" = ?"_s;

SqlValue modeValue(AppProxyMode mode) {
    return appProxyModeName(mode);
}

// Inserts the row, or ORs the flags into the row already there.
void mergeRow(SqlConnection& connection, AppProxyMode mode, const QString& package, std::int64_t flags) {
    // The OR only adds bits: a row with the automatic mark that receives the user's selection ends
    // with both. Flags that should go have to be cleared before this runs.
    connection.execute(u"INSERT INTO \"app_proxy_entries\" (\"mode\", \"pkg_name\", \"flags\") VALUES (?, ?, ?) "
                       u"ON CONFLICT (\"mode\", \"pkg_name\") DO UPDATE SET \"flags\" = \"flags\" | excluded.\"flags\""_s,
                       {modeValue(mode), package, flags});
}

// Keeps every automatic mark, drops every earlier user mark and lays the backup's marks over the automatic ones.
void importInto(SqlConnection& connection, const PerAppProxyBackup& backup) {
    const std::int64_t userMarks = pkg_flag::bit(PkgFlag::userSelection) | pkg_flag::bit(PkgFlag::forceDeselection);
    connection.execute(u"DELETE FROM \"app_proxy_entries\" WHERE \"flags\" = 0"_s);
    // There is no mode condition, so the user's two bits are cleared in both modes while the other
    // bits stay.
    connection.execute(u"UPDATE \"app_proxy_entries\" SET \"flags\" = \"flags\" & ?"_s, {~userMarks});
    // Rows that held nothing but user marks have just become 0 and go here; rows with the
    // automatic mark survive for the merge below.
    connection.execute(u"DELETE FROM \"app_proxy_entries\" WHERE \"flags\" = 0"_s);
    // Merging starts only after the old marks are gone, otherwise the result would be the union of
    // old and imported marks. A package in both lists of a mode ends with both bits.
    const auto lay = [&connection](AppProxyMode mode, const PerAppProxyBackupMode& marks) {
        for (const QString& package : marks.selected)
            mergeRow(connection, mode, package, pkg_flag::bit(PkgFlag::userSelection));
        for (const QString& package : marks.deselected)
            mergeRow(connection, mode, package, pkg_flag::bit(PkgFlag::forceDeselection));
    };
    lay(AppProxyMode::include, backup.include);
    lay(AppProxyMode::exclude, backup.exclude);
}

} // namespace

platform::Stream<std::vector<AppProxyEntry>> AppProxyDao::watchFilterForDisplay(AppProxyMode mode,
                                                                               QSet<QString> packages) {
    // The observer gets its one empty list during the subscription itself, and the returned
    // subscription is empty because nothing is left to cancel. Later writes to the table do not
    // reach this stream.
    if (packages.isEmpty()) {
        return platform::Stream<std::vector<AppProxyEntry>>([](platform::Observer<std::vector<AppProxyEntry>> observer) {
            if (observer.onData)
                observer.onData({});
            return platform::Subscription();
        });
    }
    // The mode's rows are few (the user's and the automatic picks): they are filtered on the worker rather than
    // bound as thousands of parameters.
    return db_->watch<std::vector<AppProxyEntry>>(
        appProxyEntriesTable, [mode, packages = std::move(packages)](SqlConnection& connection) {
            std::vector<AppProxyEntry> rows;
            connection.select(selectOfMode, {modeValue(mode)}, [&](const SqlRow& row) {
                AppProxyEntry entry = AppProxyEntries::readRow(row);
                if (packages.contains(entry.pkgName))
                    rows.push_back(std::move(entry));
            });
            return rows;
        });
}

QCoro::Task<void> AppProxyDao::updatePkg(AppProxyMode mode, QString package) {
    // The coroutine's own reference keeps the database alive across the co_await, even if this
    // object is destroyed meanwhile. The other methods do the same.
    auto db = db_;
    // Reading the flags and writing the new ones share one transaction, so no other write can slip
    // in between and be overwritten.
    auto task = db->transaction(appProxyEntriesTable, [mode, package](SqlConnection& connection) {
        // Stays empty when there is no row, which is a different case from a row whose flags are
        // 0.
        std::optional<std::int64_t> flags;
        connection.select(flagsOf, {modeValue(mode), package},
                          [&](const SqlRow& row) { flags = row.integer(0); });
        const auto next = pkg_flag::toggled(flags);
        // Without a row, the toggle's result is read unchecked, so pkg_flag::toggled must return a
        // value for empty input. With a row, an empty result means that no mark is left and the
        // row is deleted.
        if (!flags)
            connection.execute(insertRow, {modeValue(mode), package, *next});
        else if (!next)
            connection.execute(deleteRow, {modeValue(mode), package});
        else
            connection.execute(updateFlags, {*next, modeValue(mode), package});
        return platform::unit;
    });
    co_await task;
}

QCoro::Task<void> AppProxyDao::clearAll(AppProxyMode mode) {
    auto db = db_;
    auto task = db->write(appProxyEntriesTable, [mode](SqlConnection& connection) {
        connection.execute(u"DELETE FROM \"app_proxy_entries\" WHERE \"mode\" = ?"_s, {modeValue(mode)});
        return platform::unit;
    });
    co_await task;
}

QCoro::Task<QStringList> AppProxyDao::getPkgsByFlag(PkgFlag flag, AppProxyMode mode) {
    auto db = db_;
    auto task = db->read([flag, mode](SqlConnection& connection) {
        QStringList names;
        // A mask test rather than equality, so a package that carries further marks beside the
        // requested one is found too.
        connection.select(u"SELECT \"pkg_name\" FROM \"app_proxy_entries\" WHERE \"mode\" = ? AND (\"flags\" & ?) != 0"_s,
                          {modeValue(mode), pkg_flag::bit(flag)},
                          [&](const SqlRow& row) { names << row.text(0); });
        return names;
    });
    co_return co_await task;
}

QCoro::Task<void> AppProxyDao::revertForceDeselection(AppProxyMode mode) {
    auto db = db_;
    auto task = db->transaction(appProxyEntriesTable, [mode](SqlConnection& connection) {
        // A row with the automatic and the removed mark keeps the automatic one, so that pick
        // counts again. A row with only the removed mark drops to 0, which the next statement
        // deletes; hence the order.
        connection.execute(u"UPDATE \"app_proxy_entries\" SET \"flags\" = \"flags\" & ? WHERE \"mode\" = ?"_s,
                           {~pkg_flag::bit(PkgFlag::forceDeselection), modeValue(mode)});
        connection.execute(u"DELETE FROM \"app_proxy_entries\" WHERE \"mode\" = ? AND \"flags\" = 0"_s,
                           {modeValue(mode)});
        return platform::unit;
    });
    co_await task;
}

QCoro::Task<void> AppProxyDao::importPkgs(PerAppProxyBackup backup) {
    // Not a coroutine itself: the backup goes to the worker behind one shared pointer, never as a frame parameter
    // copied between threads.
    return importing(std::make_shared<const PerAppProxyBackup>(std::move(backup)));
}

QCoro::Task<void> AppProxyDao::importing(std::shared_ptr<const PerAppProxyBackup> shared) {
    auto db = db_;
    // The lambda shares ownership of the backup, so the data lives as long as the worker needs it.
    // Both modes are replaced in one transaction, so a half-imported state is never committed.
    auto task = db->transaction(appProxyEntriesTable, [shared](SqlConnection& connection) {
        importInto(connection, *shared);
        return platform::unit;
    });
    co_await task;
}

const platform::Provider<std::shared_ptr<AppProxyDao>> appProxyDataSourceProvider{
    "appProxyDataSourceProvider", platform::Lifetime::autoDispose(),
    [](platform::Ref& ref) { return std::make_shared<AppProxyDao>(ref.watch(dbProvider)); }};
