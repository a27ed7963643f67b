/*
 * Translates between rows of the per-app routing table and C++ values, and supplies the SQL
 * fragments that statements are built from. Reading goes through selectColumns and readRow, which
 * must agree on column order. Writing starts from a companion, in which an absent value means the
 * column is left out; validate checks it, then bindings serves inserts and assignments serves
 * updates. Nothing here runs SQL itself.
 */
#include "core/db/app_proxy_entries.h"

#include "core/db/db_exceptions.h"

#include <nlohmann/json.hpp>

QString appProxyModeName(AppProxyMode mode) {
    return mode == AppProxyMode::include ? QStringLiteral("include") : QStringLiteral("exclude");
}

// The match is case-sensitive, and an unknown name gives no value rather than a default; readRow
// turns that into an exception.
std::optional<AppProxyMode> appProxyModeFromName(const QString& name) {
    if (name == u"include")
        return AppProxyMode::include;
    if (name == u"exclude")
        return AppProxyMode::exclude;
    return std::nullopt;
}

// Uses the same fields as the equality, so equal entries hash alike.
std::size_t AppProxyEntry::hash() const {
    std::size_t seed = 0;
    dbhash::combine(seed, dbhash::of(mode));
    dbhash::combine(seed, dbhash::of(pkgName));
    dbhash::combine(seed, dbhash::of(flags));
    return seed;
}

QString AppProxyEntry::toString() const {
    return QStringLiteral("AppProxyEntry(mode: AppProxyMode.") + appProxyModeName(mode) +
           QStringLiteral(", pkgName: ") + pkgName + QStringLiteral(", flags: ") + QString::number(flags) + u')';
}

// The ordered JSON type keeps the keys in the order written here.
nlohmann::ordered_json AppProxyEntry::toJson() const {
    return {{"mode", appProxyModeName(mode).toStdString()}, {"pkgName", pkgName.toStdString()}, {"flags", flags}};
}

// Absent flags stay out of the insert, so the column default of 0 applies.
AppProxyEntriesCompanion AppProxyEntriesCompanion::insert(AppProxyMode mode, QString pkgName,
                                                          Value<std::int64_t> flags) {
    AppProxyEntriesCompanion values;
    values.mode = mode;
    values.pkgName = std::move(pkgName);
    values.flags = flags;
    return values;
}

// Mode, package and plain flags stay absent, so an update built from this changes flags alone.
AppProxyEntriesCompanion AppProxyEntriesCompanion::custom(SqlExpression flags) {
    AppProxyEntriesCompanion values;
    values.flagsExpression = std::move(flags);
    return values;
}

QString AppProxyEntriesCompanion::toString() const {
    const QString modeText =
        mode ? QStringLiteral("Value(AppProxyMode.") + appProxyModeName(*mode) + u')' : QStringLiteral("Value.absent()");
    // An expression takes precedence over a plain value. Only its SQL is shown, not its bound
    // arguments.
    const QString flagsText = flagsExpression ? QStringLiteral("Value(") + flagsExpression->sql + u')'
                                              : dbtext::ofValue(flags);
    return QStringLiteral("AppProxyEntriesCompanion(mode: ") + modeText + QStringLiteral(", pkgName: ") +
           dbtext::ofValue(pkgName) + QStringLiteral(", flags: ") + flagsText + QStringLiteral(", rowid: ") +
           dbtext::ofValue(rowid) + u')';
}

const QStringList& AppProxyEntries::columns() {
    static const QStringList names{QStringLiteral("mode"), QStringLiteral("pkg_name"), QStringLiteral("flags")};
    return names;
}

// The key is the pair, so one package can be in both lists but only once in each. IF NOT EXISTS
// leaves a table that is already there unchanged, so editing this text does not alter existing
// databases.
QString AppProxyEntries::createStatement() {
    return QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "app_proxy_entries" ("mode" TEXT NOT NULL, )"
                          R"("pkg_name" TEXT NOT NULL, "flags" INTEGER NOT NULL DEFAULT 0, )"
                          R"(PRIMARY KEY ("mode", "pkg_name"));)");
}

// readRow finds the values by position, so a change of order here needs the same change there.
const QString& AppProxyEntries::selectColumns() {
    static const QString text = QStringLiteral(R"("mode", "pkg_name", "flags")");
    return text;
}

// The offset lets the entry sit inside a wider result row: with first = 3, mode, package and flags
// come from columns 3, 4 and 5.
AppProxyEntry AppProxyEntries::readRow(const SqlRow& row, int first) {
    if (row.isNull(first) || row.isNull(first + 1) || row.isNull(first + 2))
        throw InvalidDataException(QStringLiteral("null in a NOT NULL column of app_proxy_entries"));
    const QString modeName = row.text(first);
    const auto mode = appProxyModeFromName(modeName);
    if (!mode)
        throw InvalidDataException(QStringLiteral("unknown app proxy mode [") + modeName + u']');
    return {*mode, row.text(first + 1), row.integer(first + 2)};
}

// Gathers the problems before throwing, so one exception names them all. Updates may omit the
// package; inserts may not.
void AppProxyEntries::validate(const AppProxyEntriesCompanion& values, bool inserting) {
    QStringList problems;
    if (inserting && !values.pkgName)
        problems << QStringLiteral("pkg_name: this field is required");
    // An expression is computed over the stored row, and an insert has none yet.
    if (inserting && values.flagsExpression)
        problems << QStringLiteral("flags: an expression only serves updates");
    if (values.rowid)
        problems << QStringLiteral("rowid: is never given");
    if (!problems.isEmpty())
        throw InvalidDataException(QStringLiteral("app_proxy_entries: ") + problems.join(QStringLiteral("; ")));
}

// Each name is appended together with its argument, so the two lists stay aligned with the
// placeholders. Both are added to, not cleared.
void AppProxyEntries::bindings(const AppProxyEntriesCompanion& values, QStringList& names,
                               std::vector<SqlValue>& arguments) {
    if (values.mode) {
        names << QStringLiteral(R"("mode")");
        arguments.emplace_back(appProxyModeName(*values.mode));
    }
    if (values.pkgName) {
        names << QStringLiteral(R"("pkg_name")");
        arguments.emplace_back(*values.pkgName);
    }
    if (values.flags) {
        names << QStringLiteral(R"("flags")");
        arguments.emplace_back(*values.flags);
    }
}

// For package "a" and the expression flags | ? with argument 4, this yields "pkg_name" = ? and
// "flags" = (flags | ?), with the arguments "a", 4.
void AppProxyEntries::assignments(const AppProxyEntriesCompanion& values, QStringList& assignments,
                                  std::vector<SqlValue>& arguments) {
    QStringList names;
    bindings(values, names, arguments);
    for (const auto& name : names)
        assignments << name + QStringLiteral(" = ?");
    if (values.flagsExpression) {
        assignments << QStringLiteral(R"("flags" = ()") + values.flagsExpression->sql + u')';
        // The expression's assignment comes last, so its arguments must follow the others;
        // positional placeholders would otherwise take the wrong values.
        arguments.insert(arguments.end(), values.flagsExpression->arguments.begin(),
                         values.flagsExpression->arguments.end());
    }
}

// The table name is the same for all instances, so the alias alone tells hashes apart, in line
// with the equality.
std::size_t AppProxyEntries::hash() const {
    std::size_t seed = dbhash::of(alias_);
    dbhash::combine(seed, dbhash::of(actualTableName()));
    return seed;
}
