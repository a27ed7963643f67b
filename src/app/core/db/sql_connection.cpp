/*
 * Wraps one SQLite handle and a cache of prepared statements keyed by their SQL text. Each execute
 * or select makes a Cursor, which takes the statement from the cache, binds the arguments, steps
 * it and resets it when it goes out of scope. SqlRow reads straight from that running statement,
 * so a row is good only until the next step. open must come before any statement, and close
 * finalizes the cached statements before it lets go of the handle. Errors leave as
 * SqliteException.
 */
#include "core/db/sql_connection.h"

#include "core/db/db_exceptions.h"
#include "core/utils/owner_only.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// How long a statement waits for a lock another connection (or program) holds before it fails with SQLITE_BUSY.
constexpr int busyTimeoutMs = 5000;

// The rows hold every subscription link with its token: the file is created owner-only from its first byte, and
// SQLite gives its journals the permissions of the file.
void createOwnerOnly(const QString& path) {
    QFile file(path);
    // NewOnly makes the open fail rather than touch a file that appeared since the check. A file
    // that already exists keeps its permissions.
    if (!file.exists())
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
}

} // namespace

int SqlRow::columnCount() const {
    return sqlite3_column_count(statement_);
}

QString SqlRow::columnName(int index) const {
    return QString::fromUtf8(sqlite3_column_name(statement_, index));
}

// Compares exactly, including case, and returns the first match when two result columns share a
// name.
int SqlRow::indexOf(const QString& name) const {
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        if (columnName(i) == name)
            return i;
    }
    return -1;
}

bool SqlRow::isNull(int index) const {
    return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

std::int64_t SqlRow::integer(int index) const {
    return sqlite3_column_int64(statement_, index);
}

double SqlRow::real(int index) const {
    return sqlite3_column_double(statement_, index);
}

QString SqlRow::text(int index) const {
    // The text must be fetched before its length: sqlite3_column_text may convert the value, and
    // sqlite3_column_bytes then counts the converted UTF-8 bytes.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement_, index));
}

QByteArray SqlRow::utf8(int index) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    return QByteArray(bytes, sqlite3_column_bytes(statement_, index));
}

SqlValue SqlRow::value(int index) const {
    switch (sqlite3_column_type(statement_, index)) {
    case SQLITE_NULL:
        return std::monostate{};
    case SQLITE_INTEGER:
        return integer(index);
    case SQLITE_FLOAT:
        return real(index);
    // Blobs also land here and are read as text, since SqlValue has no alternative for bytes.
    default:
        return text(index);
    }
}

SqlConnection::~SqlConnection() {
    close();
}

void SqlConnection::open(const QString& path) {
    // Reopening drops the old handle and its statements first, as cached statements belong to the
    // connection that prepared them.
    close();
    createOwnerOnly(path);
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                     nullptr);
    if (code != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message and code are
        // read from it before it is closed; without one, the text comes from the code alone.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
        const int extended = db ? sqlite3_extended_errcode(db) : code;
        sqlite3_close_v2(db);
        throw SqliteException(code & 0xff, extended, message);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    db_ = db;
}

bool SqlConnection::isReadOnly() const {
    return db_ && sqlite3_db_readonly(db_, "main") == 1;
}

void SqlConnection::close() {
    // Statements go before the handle, because sqlite3_close_v2 keeps a connection alive while any
    // remain unfinalized. Clearing the cache keeps prepare from returning dead pointers after a
    // reopen.
    for (auto* statement : std::as_const(statements_))
        sqlite3_finalize(statement);
    statements_.clear();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void SqlConnection::execute(const QString& sql, const std::vector<SqlValue>& arguments) {
    Cursor cursor(*this, sql, arguments);
    while (cursor.next()) {
    }
}

int SqlConnection::changes() const {
    return sqlite3_changes(db_);
}

int SqlConnection::userVersion() {
    int version = 0;
    select(QStringLiteral("PRAGMA user_version"), {}, [&](const SqlRow& row) {
        version = static_cast<int>(row.integer(0));
    });
    return version;
}

void SqlConnection::setUserVersion(int version) {
    // A pragma takes no parameters; the value is an integer of our own.
    execute(QStringLiteral("pragma user_version = %1").arg(version));
}

// Returns the cached statement for exactly this text, or compiles and keeps it until close. Two
// cursors on the same SQL would share one statement, so a select callback must not run the query
// it is being called from.
sqlite3_stmt* SqlConnection::prepare(const QString& sql) {
    if (!db_)
        throw SqliteException(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("the database is not open"), sql);
    if (auto* cached = statements_.value(sql))
        return cached;
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    const int code = sqlite3_prepare_v3(db_, text.constData(), static_cast<int>(text.size()),
                                        SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (code != SQLITE_OK)
        fail(code, sql);
    statements_.insert(sql, statement);
    return statement;
}

// The low byte of an extended code is the primary one: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff gives 5,
// SQLITE_BUSY. The extended code is passed along separately.
void SqlConnection::fail(int code, const QString& sql) const {
    throw SqliteException(code & 0xff, sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)), sql);
}

SqlConnection::Cursor::Cursor(SqlConnection& connection, const QString& sql, const std::vector<SqlValue>& arguments)
    : connection_(connection)
    , statement_(connection.prepare(sql))
    , sql_(sql) {
    // SQLite numbers parameters from 1, not 0.
    int index = 1;
    for (const auto& argument : arguments) {
        int code = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(argument)) {
            code = sqlite3_bind_null(statement_, index);
        } else if (const auto* integer = std::get_if<std::int64_t>(&argument)) {
            code = sqlite3_bind_int64(statement_, index, *integer);
        } else if (const auto* real = std::get_if<double>(&argument)) {
            code = sqlite3_bind_double(statement_, index, *real);
        } else {
            const QByteArray utf8 = std::get<QString>(argument).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text at once, which is needed because utf8
            // dies at the end of this block.
            code = sqlite3_bind_text64(statement_, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (code != SQLITE_OK) {
            // The destructor does not run when a constructor throws, so the cached statement is
            // put back in order here before fail.
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
            connection_.fail(code, sql_);
        }
        ++index;
    }
}

// Leaves the statement ready for its next use, also when a row callback throws. Resetting alone
// would keep the old arguments bound.
SqlConnection::Cursor::~Cursor() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool SqlConnection::Cursor::next() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // The error of a failed step is read after the reset, which reports it.
    sqlite3_reset(statement_);
    connection_.fail(code, sql_);
}
