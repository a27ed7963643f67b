#pragma once

#include "core/db/db_value.h"
#include "core/db/sql_connection.h"
#include "core/preferences/preference_enums.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The per-app routing list an entry belongs to (AppProxyMode, with the preference enums); stored by name.
QString appProxyModeName(AppProxyMode mode);
std::optional<AppProxyMode> appProxyModeFromName(const QString& name);

// A piece of SQL with its own bound values, for updates computed inside the database.
struct SqlExpression {
    QString sql;
    std::vector<SqlValue> arguments;

    bool operator==(const SqlExpression&) const = default;
};

// A row of app_proxy_entries.
struct AppProxyEntry {
    AppProxyMode mode = AppProxyMode::include;
    QString pkgName;
    std::int64_t flags = 0;

    bool operator==(const AppProxyEntry&) const = default;
    std::size_t hash() const;
    QString toString() const;
    nlohmann::ordered_json toJson() const;
};

// What to write into app_proxy_entries.
struct AppProxyEntriesCompanion {
    Value<AppProxyMode> mode;
    Value<QString> pkgName;
    Value<std::int64_t> flags;
    Value<std::int64_t> rowid;
    // Set by custom(): flags computed from an expression over the stored row.
    std::optional<SqlExpression> flagsExpression;

    static AppProxyEntriesCompanion insert(AppProxyMode mode, QString pkgName,
                                           Value<std::int64_t> flags = std::nullopt);
    static AppProxyEntriesCompanion custom(SqlExpression flags);

    bool operator==(const AppProxyEntriesCompanion&) const = default;
    QString toString() const;
};

class AppProxyEntries {
public:
    static constexpr const char* tableName = "app_proxy_entries";

    explicit AppProxyEntries(QString alias = QString::fromLatin1(tableName)) : alias_(std::move(alias)) {}

    QString actualTableName() const { return QString::fromLatin1(tableName); }
    const QString& aliasedName() const { return alias_; }
    AppProxyEntries createAlias(const QString& alias) const { return AppProxyEntries(alias); }
    static const QStringList& columns();
    static QStringList primaryKey() { return {QStringLiteral("mode"), QStringLiteral("pkg_name")}; }
    static QString createStatement();
    static const QString& selectColumns();

    static AppProxyEntry readRow(const SqlRow& row, int first = 0);
    static void validate(const AppProxyEntriesCompanion& values, bool inserting);
    // The given columns as quoted names with their bound values, for an insert.
    static void bindings(const AppProxyEntriesCompanion& values, QStringList& names, std::vector<SqlValue>& arguments);
    // The given columns as assignments ("flags" = ?) with their bound values, for an update; an expression
    // given through custom() is written in place of the value.
    static void assignments(const AppProxyEntriesCompanion& values, QStringList& assignments,
                            std::vector<SqlValue>& arguments);

    bool operator==(const AppProxyEntries& other) const { return alias_ == other.alias_; }
    std::size_t hash() const;

private:
    QString alias_;
};
