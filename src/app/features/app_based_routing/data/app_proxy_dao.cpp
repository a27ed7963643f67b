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
    connection.execute(u"INSERT INTO \"app_proxy_entries\" (\"mode\", \"pkg_name\", \"flags\") VALUES (?, ?, ?) "
                       u"ON CONFLICT (\"mode\", \"pkg_name\") DO UPDATE SET \"flags\" = \"flags\" | excluded.\"flags\""_s,
                       {modeValue(mode), package, flags});
}

} // namespace

platform::Stream<std::vector<AppProxyEntry>> AppProxyDao::watchFilterForDisplay(AppProxyMode mode,
                                                                               QSet<QString> packages) {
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
    co_await db_->transaction(appProxyEntriesTable, [mode, package](SqlConnection& connection) {
        std::optional<std::int64_t> flags;
        connection.select(flagsOf, {modeValue(mode), package},
                          [&](const SqlRow& row) { flags = row.integer(0); });
        const auto next = pkg_flag::toggled(flags);
        if (!flags)
            connection.execute(insertRow, {modeValue(mode), package, *next});
        else if (!next)
            connection.execute(deleteRow, {modeValue(mode), package});
        else
            connection.execute(updateFlags, {*next, modeValue(mode), package});
        return platform::unit;
    });
}

QCoro::Task<void> AppProxyDao::clearAll(AppProxyMode mode) {
    co_await db_->write(appProxyEntriesTable, [mode](SqlConnection& connection) {
        connection.execute(u"DELETE FROM \"app_proxy_entries\" WHERE \"mode\" = ?"_s, {modeValue(mode)});
        return platform::unit;
    });
}

QCoro::Task<QStringList> AppProxyDao::getPkgsByFlag(PkgFlag flag, AppProxyMode mode) {
    co_return co_await db_->read([flag, mode](SqlConnection& connection) {
        QStringList names;
        connection.select(u"SELECT \"pkg_name\" FROM \"app_proxy_entries\" WHERE \"mode\" = ? AND (\"flags\" & ?) != 0"_s,
                          {modeValue(mode), pkg_flag::bit(flag)},
                          [&](const SqlRow& row) { names << row.text(0); });
        return names;
    });
}

QCoro::Task<void> AppProxyDao::revertForceDeselection(AppProxyMode mode) {
    co_await db_->transaction(appProxyEntriesTable, [mode](SqlConnection& connection) {
        connection.execute(u"UPDATE \"app_proxy_entries\" SET \"flags\" = \"flags\" & ? WHERE \"mode\" = ?"_s,
                           {~pkg_flag::bit(PkgFlag::forceDeselection), modeValue(mode)});
        connection.execute(u"DELETE FROM \"app_proxy_entries\" WHERE \"mode\" = ? AND \"flags\" = 0"_s,
                           {modeValue(mode)});
        return platform::unit;
    });
}

QCoro::Task<void> AppProxyDao::importPkgs(PerAppProxyBackup backup) {
    co_await db_->transaction(appProxyEntriesTable, [backup = std::move(backup)](SqlConnection& connection) {
        const std::int64_t userMarks = pkg_flag::bit(PkgFlag::userSelection) | pkg_flag::bit(PkgFlag::forceDeselection);
        connection.execute(u"DELETE FROM \"app_proxy_entries\" WHERE \"flags\" = 0"_s);
        connection.execute(u"UPDATE \"app_proxy_entries\" SET \"flags\" = \"flags\" & ?"_s, {~userMarks});
        connection.execute(u"DELETE FROM \"app_proxy_entries\" WHERE \"flags\" = 0"_s);
        const std::pair<AppProxyMode, const PerAppProxyBackupMode*> modes[] = {
            {AppProxyMode::include, &backup.include}, {AppProxyMode::exclude, &backup.exclude}};
        for (const auto& [mode, marks] : modes) {
            for (const QString& package : marks->selected)
                mergeRow(connection, mode, package, pkg_flag::bit(PkgFlag::userSelection));
            for (const QString& package : marks->deselected)
                mergeRow(connection, mode, package, pkg_flag::bit(PkgFlag::forceDeselection));
        }
        return platform::unit;
    });
}
