/*
 * Reads, watches and changes the rows of the profile table. Reads go through eachRow, which skips
 * rows it cannot decode, so one bad row does not hide the others. Watches name the table and
 * writes announce their change to it through Db. Writes run in one transaction each, and insert,
 * edit and deleteById clear or pass on the active mark within it, so that activating one profile
 * deactivates the rest. The coroutines keep their own share of the database and take their
 * arguments by value, as they may be suspended while the caller goes on.
 */
#include "features/profile/data/profile_data_source.h"

#include "core/db/db_date_time.h"
#include "core/db/db_deferred_log.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// Has no WHERE or ORDER BY, so that each query can append its own.
const QString selectRows = QStringLiteral("SELECT ") + ProfileEntries::selectColumns() +
                           QStringLiteral(R"( FROM "profile_entries")");

// Hands each row of a SELECT of whole rows to `take`, leaving out (with a warning) any row that cannot be read.
void eachRow(SqlConnection& connection, const QString& sql, const std::vector<SqlValue>& arguments,
             const ProfileDao::RowSink& take) {
    connection.select(sql, arguments, [&](const SqlRow& row) {
        std::optional<ProfileEntry> entry;
        try {
            entry = ProfileEntries::readRow(row);
        } catch (const std::exception& error) {
            DbDeferredLog::warning(QStringLiteral("ProfileDao"),
                                   QStringLiteral("profile row [") + row.text(0) +
                                       QStringLiteral("] can not be read, left out: ") +
                                       QString::fromUtf8(error.what()));
        }
        // Called outside the try block: an exception from the receiver goes on to the caller and
        // is not mistaken for an unreadable row.
        if (entry)
            take(std::move(*entry));
    });
}

std::vector<ProfileEntry> readRows(SqlConnection& connection, const QString& sql,
                                   const std::vector<SqlValue>& arguments) {
    std::vector<ProfileEntry> rows;
    eachRow(connection, sql, arguments, [&rows](ProfileEntry&& row) { rows.push_back(std::move(row)); });
    return rows;
}

// With LIMIT 1 in the SQL, an unreadable row gives none; no other matching row is tried.
std::optional<ProfileEntry> readFirst(SqlConnection& connection, const QString& sql,
                                      const std::vector<SqlValue>& arguments) {
    auto rows = readRows(connection, sql, arguments);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

// Run inside the insert's transaction, so the answer still holds when the row is written.
bool nameTaken(SqlConnection& connection, const QString& name) {
    bool taken = false;
    connection.select(QStringLiteral(R"(SELECT 1 FROM "profile_entries" WHERE "name" = ?1 LIMIT 1)"), {name},
                      [&](const SqlRow&) { taken = true; });
    return taken;
}

void deactivateAll(SqlConnection& connection) {
    connection.execute(QStringLiteral(R"(UPDATE "profile_entries" SET "active" = 0)"));
}

} // namespace

ProfileDao::ProfileDao(std::shared_ptr<Db> db, platform::Clock& clock)
    : InfraLogger(QStringLiteral("ProfileDao"))
    , db_(std::move(db))
    , clock_(clock) {}

// Sorts the active profile first, then pinned ones, then those still usable, and only then by the
// chosen key. Usable means quota left and not expired: 70 used of 100 is below 1 and passes, 120
// of 100 does not. A NULL quotient or expiry counts as usable, so profiles without figures are not
// pushed down. Every statement using this must bind the current time as ?1.
QString ProfileDao::watchAllOrderBy(ProfilesSort sort, SortMode sortMode) {
    const QString key = sort == ProfilesSort::name ? QStringLiteral(R"("name")") : QStringLiteral(R"("last_update")");
    const QString direction = sortMode == SortMode::ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
    return QStringLiteral(
               R"( ORDER BY "active" DESC, "pinned" DESC, )"
               R"(((("download" + "upload") / "total" IS NULL OR ("download" + "upload") / "total" < 1) AND )"
               R"((("expire" <= ?1) IS NULL OR ("expire" <= ?1) = 0)) DESC, )") +
           key + u' ' + direction;
}

// The current time in the form bound as ?1, which the ordering compares with "expire".
QString ProfileDao::nowText() const {
    return DbDateTime::toText(clock_.now().toLocalTime());
}

// The returned function holds copies of the SQL and the time, so it can run later and repeatedly
// without this object. The time is fixed at this call: a profile expiring afterwards keeps its
// place until a query is built with a newer one.
std::function<void(SqlConnection&, const ProfileDao::RowSink&)>
ProfileDao::watchAllQuery(ProfilesSort sort, SortMode sortMode, const QString& now) {
    const QString sql = selectRows + watchAllOrderBy(sort, sortMode);
    return [sql, now](SqlConnection& connection, const RowSink& take) { eachRow(connection, sql, {now}, take); };
}

// Gives the ids alone, in the order of watchAllQuery for the same arguments, as both use the same
// clause. Rows that eachRow would leave out still appear here.
std::function<std::vector<QString>(SqlConnection&)> ProfileDao::watchAllOrder(ProfilesSort sort, SortMode sortMode,
                                                                             const QString& now) {
    const QString sql = QStringLiteral(R"(SELECT "id" FROM "profile_entries")") + watchAllOrderBy(sort, sortMode);
    return [sql, now](SqlConnection& connection) {
        std::vector<QString> ids;
        connection.select(sql, {now}, [&](const SqlRow& row) { ids.push_back(row.text(0)); });
        return ids;
    };
}

// Rows come in the order of the given ids, not in list order. Ids that are gone or whose row is
// unreadable are missing from the result, so it can be shorter than ids.
std::vector<ProfileEntry> ProfileDao::readTouched(SqlConnection& connection, const QStringList& ids) {
    std::vector<ProfileEntry> rows;
    for (const QString& id : ids)
        eachRow(connection, selectRows + QStringLiteral(R"( WHERE "id" = ?1)"), {id},
                [&rows](ProfileEntry&& row) { rows.push_back(std::move(row)); });
    return rows;
}

// The watched rows are gathered into a plain list for callers that need no mapping of their own.
platform::Stream<std::vector<ProfileEntry>> ProfileDao::watchAll(ProfilesSort sort, SortMode sortMode) {
    return watchAllMapped<std::vector<ProfileEntry>>(sort, sortMode, [](const Rows& rows) {
        std::vector<ProfileEntry> list;
        rows.each([&list](ProfileEntry&& row) { list.push_back(std::move(row)); });
        return list;
    });
}

// Emits none while no profile is active.
platform::Stream<std::optional<ProfileEntry>> ProfileDao::watchActiveProfile() {
    return db_->watch<std::optional<ProfileEntry>>(profileEntriesTable, [](SqlConnection& connection) {
        return readFirst(connection, selectRows + QStringLiteral(R"( WHERE "active" = 1 LIMIT 1)"), {});
    });
}

// Counts in SQL without decoding, so unreadable rows are included and the number can exceed the
// length of the list.
platform::Stream<int> ProfileDao::watchProfilesCount() {
    return db_->watch<int>(profileEntriesTable, [](SqlConnection& connection) {
        int count = 0;
        connection.select(QStringLiteral(R"(SELECT COUNT("id") FROM "profile_entries")"), {},
                          [&](const SqlRow& row) { count = static_cast<int>(row.integer(0)); });
        return count;
    });
}

QCoro::Task<std::optional<ProfileEntry>> ProfileDao::getById(QString id) {
    // This copy lives in the coroutine, so the database stays alive until the read ends even if
    // this object goes first.
    auto db = db_;
    auto task = db->read([id = std::move(id)](SqlConnection& connection) {
        return readFirst(connection, selectRows + QStringLiteral(R"( WHERE "id" = ?1)"), {id});
    });
    co_return co_await task;
}

// When several profiles share the url, the database picks which one is returned, as there is no
// ordering.
QCoro::Task<std::optional<ProfileEntry>> ProfileDao::getByUrl(QString url) {
    auto db = db_;
    auto task = db->read([url = std::move(url)](SqlConnection& connection) {
        return readFirst(connection, selectRows + QStringLiteral(R"( WHERE "url" = ?1 LIMIT 1)"), {url});
    });
    co_return co_await task;
}

QCoro::Task<std::optional<ProfileEntry>> ProfileDao::getByName(QString name) {
    auto db = db_;
    auto task = db->read([name = std::move(name)](SqlConnection& connection) {
        return readFirst(connection, selectRows + QStringLiteral(R"( WHERE "name" = ?1 LIMIT 1)"), {name});
    });
    co_return co_await task;
}

// Takes the ids without decoding the rows, so the id of an unreadable row is still known as taken.
QCoro::Task<QSet<QString>> ProfileDao::allIds() {
    auto db = db_;
    auto task = db->read([](SqlConnection& connection) {
        QSet<QString> ids;
        connection.select(QStringLiteral(R"(SELECT "id" FROM "profile_entries")"), {},
                          [&](const SqlRow& row) { ids.insert(row.text(0)); });
        return ids;
    });
    co_return co_await task;
}

QCoro::Task<std::optional<QDateTime>> ProfileDao::fileCreated() {
    auto db = db_;
    QCoro::Task<QString> fileTask = db->file();
    const QString file = co_await fileTask;
    QCoro::Task<std::optional<QDateTime>> dating = db->offline<std::optional<QDateTime>>(
        [file]() -> std::optional<QDateTime> {
            // Not every file system records a creation time; an invalid one becomes none.
            const QDateTime born = QFileInfo(file).birthTime();
            if (!born.isValid())
                return std::nullopt;
            return born;
        });
    co_return co_await dating;
}

// The entry is validated before the transaction begins. The name must be given, as it is
// dereferenced below.
QCoro::Task<void> ProfileDao::insert(ProfileEntriesCompanion entry) {
    ProfileEntries::validate(entry, true);
    auto db = db_;
    auto task = db->transaction(profileEntriesTable, [entry = std::move(entry)](SqlConnection& connection) mutable {
        // In the same transaction as the insert: if that fails, the former active profile keeps
        // its mark.
        if (entry.active && *entry.active)
            deactivateAll(connection);
        QString candidate = *entry.name;
        // Appends random digits from 0 to 8 until the name is free: with "Home" and "Home4" taken
        // it may try "Home4" and end at "Home47".
        while (nameTaken(connection, candidate))
            candidate += QString::number(QRandomGenerator::global()->bounded(9));
        entry.name = candidate;
        QStringList names;
        std::vector<SqlValue> arguments;
        ProfileEntries::bindings(entry, names, arguments);
        QStringList placeholders;
        // Parameters count from 1, in the order bindings() filled both lists: three columns give
        // ?1, ?2, ?3. Only column names enter the SQL text; values are bound.
        for (qsizetype i = 1; i <= names.size(); ++i)
            placeholders << u'?' + QString::number(i);
        connection.execute(QStringLiteral(R"(INSERT INTO "profile_entries" ()") + names.join(QStringLiteral(", ")) +
                               QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + u')',
                           arguments);
    });
    co_await task;
}

// Writes only the columns the entry gives. Unlike insert it does not look for a free name, so the
// name goes in as it is.
QCoro::Task<void> ProfileDao::edit(QString id, ProfileEntriesCompanion entry) {
    ProfileEntries::validate(entry, false);
    auto db = db_;
    // Fetched before the wait, so that no member is needed after it.
    const Logger logger = loggy();
    // A write that activates touches every row; any other touches this one alone.
    auto change = std::make_shared<DbChange>(DbChange{profileEntriesTable, std::nullopt});
    if (!entry.active || !*entry.active)
        change->rows = QStringList{id};
    auto task = db->transaction(change, [id, entry = std::move(entry)](SqlConnection& connection) {
        bool exists = false;
        connection.select(QStringLiteral(R"(SELECT 1 FROM "profile_entries" WHERE "id" = ?1)"), {id},
                          [&](const SqlRow&) { exists = true; });
        // Must come before deactivateAll, or an edit of a deleted profile would leave no profile
        // active.
        if (!exists)
            return false;
        if (entry.active && *entry.active)
            deactivateAll(connection);
        QStringList names;
        std::vector<SqlValue> arguments;
        ProfileEntries::bindings(entry, names, arguments);
        // An entry that gives no column counts as done; an UPDATE with an empty SET list would be
        // a syntax error.
        if (names.isEmpty())
            return true;
        QStringList assignments;
        for (qsizetype i = 0; i < names.size(); ++i)
            assignments << names[i] + QStringLiteral(" = ?") + QString::number(i + 1);
        // The id goes last, so its number is the count of all arguments: two columns take ?1 and
        // ?2, the id ?3.
        arguments.emplace_back(id);
        connection.execute(QStringLiteral(R"(UPDATE "profile_entries" SET )") + assignments.join(QStringLiteral(", ")) +
                               QStringLiteral(R"( WHERE "id" = ?)") + QString::number(arguments.size()),
                           arguments);
        return true;
    });
    const bool found = co_await task;
    // A profile deleted in the meantime is not an error for the caller; it is only logged.
    if (!found)
        logger.info(QStringLiteral("profile with id : [") + id + QStringLiteral("] deleted"));
}

// isActive is the caller's word and is not checked against the row. If it is false for the active
// profile, no other one takes over.
QCoro::Task<void> ProfileDao::deleteById(QString id, bool isActive) {
    auto db = db_;
    auto task = db->transaction(profileEntriesTable, [id = std::move(id), isActive](SqlConnection& connection) {
        connection.execute(QStringLiteral(R"(DELETE FROM "profile_entries" WHERE "id" = ?1)"), {id});
        if (!isActive)
            return;
        std::optional<QString> next;
        // Without an ORDER BY, which remaining profile becomes active is up to the database.
        connection.select(QStringLiteral(R"(SELECT "id" FROM "profile_entries" WHERE "id" != ?1 LIMIT 1)"), {id},
                          [&](const SqlRow& row) { next = row.text(0); });
        // After the last profile is deleted there is none to activate, and the table stays empty.
        if (next)
            connection.execute(QStringLiteral(R"(UPDATE "profile_entries" SET "active" = 1 WHERE "id" = ?1)"),
                               {*next});
    });
    co_await task;
}
