#include "core/db/db_salvage.h"

#include "core/db/db_date_time.h"
#include "core/db/db_exceptions.h"
#include "core/db/db_files.h"
#include "core/db/db_page_reader.h"
#include "core/db/sql_connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sqlite3.h>

namespace {

using Row = QHash<QString, SqlValue>;
using std::int64_t;

constexpr int64_t minRowid = std::numeric_limits<int64_t>::min();
constexpr int64_t maxRowid = std::numeric_limits<int64_t>::max();
// The stored date-time form holds four-digit years; anything beyond ±8.64e15 ms is no date at all.
constexpr int64_t maxEpochSeconds = 8'640'000'000'000;
// Gaps of damaged pages skipped in one table at most, so a hopeless file still ends quickly.
constexpr int maxSkippedGaps = 1000;

// ---- the lenient readers: a missing column and NULL both read as missing ----

const SqlValue* cell(const Row& row, const char* column) {
    const auto found = row.constFind(QString::fromLatin1(column));
    if (found == row.constEnd() || std::holds_alternative<std::monostate>(*found))
        return nullptr;
    return &*found;
}

std::optional<int64_t> integerOfText(const QString& text) {
    bool ok = false;
    const int64_t value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<int64_t> readInt(const Row& row, const char* column) {
    const SqlValue* value = cell(row, column);
    if (!value)
        return std::nullopt;
    if (const auto* integer = std::get_if<int64_t>(value))
        return *integer;
    if (const auto* real = std::get_if<double>(value)) {
        // Beyond ±2^63 a truncation is undefined; such a value is no count of anything here.
        if (!std::isfinite(*real) || std::fabs(*real) >= 9.2e18)
            return std::nullopt;
        return static_cast<int64_t>(std::trunc(*real));
    }
    if (const auto* text = std::get_if<QString>(value))
        return integerOfText(*text);
    return std::nullopt;
}

std::optional<QString> readText(const Row& row, const char* column) {
    const SqlValue* value = cell(row, column);
    if (!value)
        return std::nullopt;
    if (const auto* text = std::get_if<QString>(value))
        return *text;
    if (const auto* integer = std::get_if<int64_t>(value))
        return QString::number(*integer);
    return QString::number(std::get<double>(*value), 'g', QLocale::FloatingPointShortest);
}

std::optional<bool> readBool(const Row& row, const char* column) {
    const auto value = readInt(row, column);
    if (!value)
        return std::nullopt;
    return *value != 0;
}

// A date the stored form can hold again (years 1 to 9999), in local time; anything else is missing.
std::optional<QDateTime> inRange(const QDateTime& value) {
    if (!value.isValid())
        return std::nullopt;
    const QDateTime local = value.toLocalTime();
    const int year = local.date().year();
    if (!local.isValid() || year < 1 || year > 9999)
        return std::nullopt;
    return local;
}

std::optional<QDateTime> fromSeconds(int64_t seconds) {
    if (seconds > maxEpochSeconds || seconds < -maxEpochSeconds)
        return std::nullopt;
    return inRange(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

std::optional<QDateTime> readDate(const Row& row, const char* column) {
    const SqlValue* value = cell(row, column);
    if (!value)
        return std::nullopt;
    if (const auto* integer = std::get_if<int64_t>(value))
        return fromSeconds(*integer);
    if (const auto* text = std::get_if<QString>(value)) {
        try {
            return inRange(DbDateTime::fromText(text->trimmed()));
        } catch (const InvalidDataException&) {
        }
        if (const auto seconds = integerOfText(*text))
            return fromSeconds(*seconds);
    }
    return std::nullopt;
}

// ---- rows to write values ----

std::optional<ProfileEntriesCompanion> profileOf(const Row& row, const QDateTime& now) {
    try {
        const auto id = readText(row, "id");
        if (!id || id->isEmpty())
            return std::nullopt;
        const auto url = readText(row, "url");
        std::optional<ProfileType> type;
        if (const auto typeName = readText(row, "type"))
            type = profileTypeFromName(*typeName);
        if (!type)
            type = url && !url->isEmpty() ? ProfileType::remote : ProfileType::local;
        auto name = readText(row, "name");
        if (!name || name->isEmpty())
            name = id;

        auto values = ProfileEntriesCompanion::insert(*id, *type, readBool(row, "active").value_or(false), *name,
                                                      readDate(row, "last_update").value_or(now));
        values.url = url;
        std::optional<std::chrono::microseconds> interval;
        constexpr int64_t maxSeconds = std::numeric_limits<int64_t>::max() / 1'000'000;
        if (const auto seconds = readInt(row, "update_interval"); seconds && std::abs(*seconds) <= maxSeconds)
            interval = std::chrono::seconds(*seconds);
        values.updateInterval = interval;
        values.upload = readInt(row, "upload");
        values.download = readInt(row, "download");
        values.total = readInt(row, "total");
        values.expire = readDate(row, "expire");
        values.webPageUrl = readText(row, "web_page_url");
        values.supportUrl = readText(row, "support_url");
        values.populatedHeaders = readText(row, "populated_headers");
        values.userOverride = readText(row, "user_override");
        values.pinned = readBool(row, "pinned").value_or(false);
        return values;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<AppProxyEntriesCompanion> appProxyOf(const Row& row) {
    try {
        std::optional<AppProxyMode> mode;
        if (const auto modeName = readText(row, "mode"))
            mode = appProxyModeFromName(*modeName);
        const auto packageName = readText(row, "pkg_name");
        if (!mode || !packageName || packageName->isEmpty())
            return std::nullopt;
        return AppProxyEntriesCompanion::insert(*mode, *packageName, readInt(row, "flags").value_or(0));
    } catch (...) {
        return std::nullopt;
    }
}

// ---- reading a damaged file ----

bool isDamage(const SqliteException& error) {
    return error.code() == SQLITE_CORRUPT || error.code() == SQLITE_IOERR || error.code() == SQLITE_NOTADB;
}

// The private copy could not be read for want of room or rights, which says nothing about the old file.
bool isUnreadable(const SqliteException& error) {
    switch (error.code()) {
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

// The column of a row that carries its rowid through the salvage (no table has a column of that name).
const QString rowidKey = QStringLiteral("salvage rowid");

// Reads the rows of one table in rowid order. A damaged page ends a plain scan, so after one the reading seeks
// past it (doubling the step, then narrowing back to the first readable rowid) and goes on: every row on a page
// that can still be read is kept.
class TableReader {
public:
    TableReader(SqlConnection& connection, const QString& table)
        : connection_(connection)
        , from_(QStringLiteral(R"(SELECT rowid AS ")") + rowidKey + QStringLiteral(R"(", * FROM ")") + table +
                QStringLiteral(R"(" WHERE rowid >= ? ORDER BY rowid)"))
        , probe_(from_ + QStringLiteral(" LIMIT 1"))
        , plain_(QStringLiteral(R"(SELECT * FROM ")") + table + u'"') {}

    std::vector<Row> read() {
        int64_t cursor = minRowid;
        for (int gaps = 0; gaps <= maxSkippedGaps; ++gaps) {
            int read = 0;
            int64_t last = cursor;
            const auto failure = scan(cursor, read, last);
            if (!failure)
                break;
            damaged_ = damaged_ || isDamage(*failure);
            if (isUnreadable(*failure))
                throw DbSalvageFailedException(QString::fromUtf8(failure->what()));
            if (!isDamage(*failure)) {
                // No rowid (or no such table): one front-to-back pass, keeping what it got.
                if (cursor == minRowid && read == 0)
                    plainScan();
                break;
            }
            const int64_t damaged = read > 0 ? last + 1 : cursor;
            if (read > 0 && last == maxRowid)
                break;
            const auto next = nextReadable(damaged);
            if (!next)
                break;
            cursor = *next;
        }
        return std::move(rows_);
    }

    // Whether the reading met a damaged page (or no database at all).
    bool damaged() const { return damaged_; }

private:
    enum class Probe { readable, damaged, end };

    static Row rowOf(const SqlRow& row, int first) {
        Row result;
        for (int i = first; i < row.columnCount(); ++i)
            result.insert(row.columnName(i), row.value(i));
        return result;
    }

    std::optional<SqliteException> scan(int64_t cursor, int& read, int64_t& last) {
        try {
            connection_.select(from_, {cursor}, [&](const SqlRow& row) {
                last = row.integer(0);
                rows_.push_back(rowOf(row, 0));
                ++read;
            });
        } catch (const SqliteException& error) {
            return error;
        }
        return std::nullopt;
    }

    void plainScan() {
        try {
            connection_.select(plain_, {}, [&](const SqlRow& row) { rows_.push_back(rowOf(row, 0)); });
        } catch (const SqliteException& error) {
            damaged_ = damaged_ || isDamage(error);
        }
    }

    Probe probe(int64_t at) {
        bool found = false;
        try {
            connection_.select(probe_, {at}, [&](const SqlRow&) { found = true; });
        } catch (const SqliteException&) {
            return Probe::damaged;
        }
        return found ? Probe::readable : Probe::end;
    }

    static int64_t plus(int64_t at, int64_t step) { return at > maxRowid - step ? maxRowid : at + step; }

    // The smallest rowid above `damaged` from which reading works again, or nothing when no readable row follows.
    std::optional<int64_t> nextReadable(int64_t damaged) {
        int64_t failing = damaged;
        int64_t step = 1;
        int64_t readable = 0;
        for (;;) {
            if (failing == maxRowid)
                return std::nullopt;
            const int64_t at = plus(failing, step);
            const Probe outcome = probe(at);
            if (outcome == Probe::end)
                return std::nullopt;
            if (outcome == Probe::readable) {
                readable = at;
                break;
            }
            failing = at;
            step = step > maxRowid / 2 ? maxRowid : step * 2;
        }
        while (readable - failing > 1) {
            const int64_t middle = failing + (readable - failing) / 2;
            if (probe(middle) == Probe::damaged)
                failing = middle;
            else
                readable = middle;
        }
        return readable;
    }

    SqlConnection& connection_;
    QString from_;
    QString probe_;
    QString plain_;
    std::vector<Row> rows_;
    bool damaged_ = false;
};

struct OldRows {
    std::vector<Row> profiles;
    std::vector<Row> appProxy;
};

// The columns of `table` in stored order as the file's schema states them; this version's when it cannot be read.
QStringList columnsOf(SqlConnection* connection, const QString& table, const QString& ownColumns) {
    QStringList columns;
    if (connection) {
        try {
            connection->select(QStringLiteral(R"(PRAGMA table_info(")") + table + QStringLiteral(R"("))"), {},
                               [&](const SqlRow& row) { columns << row.text(1); });
        } catch (const SqliteException&) {
            columns.clear();
        }
    }
    if (columns.isEmpty()) {
        for (const QString& quoted : ownColumns.split(QStringLiteral(", ")))
            columns << quoted.mid(1, quoted.size() - 2);
    }
    return columns;
}

std::optional<int64_t> rowidOf(const Row& row) {
    const auto found = row.constFind(rowidKey);
    if (found == row.constEnd())
        return std::nullopt;
    if (const auto* rowid = std::get_if<int64_t>(&*found))
        return *rowid;
    return std::nullopt;
}

// Adds the rows only the leaf pages still hold (their rowids unseen by SQL), then puts all in rowid order.
void mergeLeafRows(std::vector<Row>& rows, const QStringList& columns, const std::vector<DbPageReader::LeafRow>& leaves) {
    QSet<int64_t> seen;
    for (const auto& row : rows) {
        if (const auto rowid = rowidOf(row))
            seen.insert(*rowid);
    }
    for (const auto& leaf : leaves) {
        if (seen.contains(leaf.rowid))
            continue;
        Row row;
        row.insert(rowidKey, leaf.rowid);
        for (std::size_t i = 0; i < leaf.fields.size() && i < static_cast<std::size_t>(columns.size()); ++i)
            row.insert(columns[static_cast<qsizetype>(i)], leaf.fields[i]);
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return rowidOf(a).value_or(maxRowid) < rowidOf(b).value_or(maxRowid);
    });
}

// Reads a private copy of the file with its WAL and journal, so SQLite can bring in (or roll back) what they
// hold without the old files being changed. Where SQL meets damage, the copy's leaf pages are read as well.
OldRows readOldRows(const QString& file) {
    OldRows result;
    // Without a whole copy nothing can be read, which is not "no rows": the wipe must not go on.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw DbSalvageFailedException(QStringLiteral("cannot make a folder in %1: %2")
                                           .arg(QDir::tempPath(), scratch.errorString()));
    const QString copy = QDir(scratch.path()).filePath(QStringLiteral("db.sqlite"));
    for (const auto& ending : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        QString reason;
        if (QFileInfo::exists(file + ending) && !DbFiles::copyPrivately(file + ending, copy + ending, &reason))
            throw DbSalvageFailedException(QStringLiteral("cannot copy %1 to %2: %3")
                                               .arg(file + ending, QDir::tempPath(), reason));
    }
    const QString profileTable = QString::fromLatin1(ProfileEntries::tableName);
    const QString appProxyTable = QString::fromLatin1(AppProxyEntries::tableName);
    bool damaged = true;
    QStringList profileColumns;
    QStringList appProxyColumns;
    try {
        SqlConnection connection;
        try {
            connection.open(copy);
        } catch (const SqliteException& error) {
            if (isUnreadable(error))
                throw DbSalvageFailedException(QString::fromUtf8(error.what()));
            throw;
        }
        // A file shorter than its header says is refused otherwise; the copy is ours to read as it is.
        try {
            connection.execute(QStringLiteral("PRAGMA writable_schema = ON"));
        } catch (const SqliteException&) {
        }
        profileColumns = columnsOf(&connection, profileTable, ProfileEntries::selectColumns());
        appProxyColumns = columnsOf(&connection, appProxyTable, AppProxyEntries::selectColumns());
        TableReader profiles(connection, profileTable);
        result.profiles = profiles.read();
        TableReader appProxy(connection, appProxyTable);
        result.appProxy = appProxy.read();
        damaged = profiles.damaged() || appProxy.damaged();
        if (damaged) {
            // The leaf pages are read from the file: what only the WAL held goes into it first.
            try {
                connection.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            } catch (const SqliteException&) {
            }
        }
    } catch (const DbSalvageFailedException&) {
        throw;
    } catch (...) {
        // What was read so far is kept.
    }
    if (!damaged)
        return result;
    if (profileColumns.isEmpty())
        profileColumns = columnsOf(nullptr, profileTable, ProfileEntries::selectColumns());
    if (appProxyColumns.isEmpty())
        appProxyColumns = columnsOf(nullptr, appProxyTable, AppProxyEntries::selectColumns());
    try {
        QFile bytes(copy);
        if (!bytes.open(QIODevice::ReadOnly) || bytes.size() == 0)
            return result;
        uchar* mapped = bytes.map(0, bytes.size());
        if (!mapped)
            return result;
        // Rows of profile_entries have at least the 13 columns every schema since version 2 has.
        const auto leaves = DbPageReader::readLeafRows(
            QByteArrayView(reinterpret_cast<const char*>(mapped), bytes.size()),
            {{profileTable, profileColumns, std::min(13, static_cast<int>(profileColumns.size()))},
             {appProxyTable, appProxyColumns, 3}});
        mergeLeafRows(result.profiles, profileColumns, leaves.at(profileTable));
        mergeLeafRows(result.appProxy, appProxyColumns, leaves.at(appProxyTable));
    } catch (...) {
        // What was read so far is kept.
    }
    return result;
}

} // namespace

QStringList profileFileIds(const QString& directory) {
    namespace fs = std::filesystem;
    const fs::path path(QFile::encodeName(directory).toStdString());
    std::error_code error;
    if (!fs::is_directory(path, error))
        return {};
    QStringList ids;
    fs::directory_iterator entry(path, error);
    if (error)
        throw fs::filesystem_error("cannot list the profile folder", path, error);
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        if (error)
            throw fs::filesystem_error("cannot list the profile folder", path, error);
        std::error_code typeError;
        if (!entry->is_regular_file(typeError))
            continue;
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry->path().filename().native()));
        if (!name.endsWith(u".json") || name.endsWith(u".tmp.json"))
            continue;
        const QString id = name.chopped(5);
        if (!id.isEmpty())
            ids << id;
    }
    if (error)
        throw fs::filesystem_error("cannot list the profile folder", path, error);
    return ids;
}

DbSalvage salvageDb(const QString& file, const QString& profileDirectory, const QDateTime& now) {
    DbSalvage salvage;
    if (QFileInfo::exists(file)) {
        const OldRows old = readOldRows(file);
        for (const auto& row : old.profiles) {
            if (auto values = profileOf(row, now))
                salvage.profiles.push_back(std::move(*values));
        }
        for (const auto& row : old.appProxy) {
            if (auto values = appProxyOf(row))
                salvage.appProxy.push_back(std::move(*values));
        }
    }

    bool activeSeen = false;
    for (auto& profile : salvage.profiles) {
        if (profile.active.value_or(false)) {
            if (activeSeen)
                profile.active = false;
            activeSeen = true;
        }
    }

    QSet<QString> known;
    for (const auto& profile : salvage.profiles)
        known.insert(*profile.id);
    QStringList orphans;
    for (const auto& id : profileFileIds(profileDirectory)) {
        if (!known.contains(id))
            orphans << id;
    }
    std::sort(orphans.begin(), orphans.end());
    int n = 0;
    for (const auto& id : orphans)
        salvage.profiles.push_back(ProfileEntriesCompanion::insert(id, ProfileType::local, false,
                                                                   QStringLiteral("Recovered ") + QString::number(++n),
                                                                   now));
    return salvage;
}
