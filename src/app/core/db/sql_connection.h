#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A value bound to a statement's parameter: NULL, integer, real or text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString>;

// The current row of a running SELECT, read by column index.
class SqlRow {
public:
    explicit SqlRow(sqlite3_stmt* statement) : statement_(statement) {}

    int columnCount() const;
    QString columnName(int index) const;
    // Index of the column named `name`, or -1.
    int indexOf(const QString& name) const;

    bool isNull(int index) const;
    std::int64_t integer(int index) const;
    double real(int index) const;
    QString text(int index) const;
    // The text's bytes as stored (UTF-8), unconverted.
    QByteArray utf8(int index) const;
    SqlValue value(int index) const;

private:
    sqlite3_stmt* statement_;
};

// One SQLite connection, used only on the database's worker thread. Every value reaches SQLite as a bound
// parameter; statements are prepared once and kept.
class SqlConnection {
public:
    SqlConnection() = default;
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Opens (creating when missing, owner-only) the file; throws SqliteException. A statement meeting another
    // connection's lock waits up to 5 s for it before failing with SQLITE_BUSY.
    void open(const QString& path);
    bool isOpen() const { return db_ != nullptr; }
    // SQLite opened the file for reading only (the file refuses writes).
    bool isReadOnly() const;
    void close();

    // Runs a statement to its end, ignoring any rows.
    void execute(const QString& sql, const std::vector<SqlValue>& arguments = {});
    // Runs a SELECT and calls onRow for each row.
    template <typename OnRow>
    void select(const QString& sql, const std::vector<SqlValue>& arguments, OnRow&& onRow) {
        Cursor cursor(*this, sql, arguments);
        while (cursor.next())
            onRow(SqlRow(cursor.statement()));
    }
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

    int userVersion();
    void setUserVersion(int version);

private:
    class Cursor {
    public:
        Cursor(SqlConnection& connection, const QString& sql, const std::vector<SqlValue>& arguments);
        ~Cursor();
        Cursor(const Cursor&) = delete;
        Cursor& operator=(const Cursor&) = delete;
        bool next();
        sqlite3_stmt* statement() const { return statement_; }

    private:
        SqlConnection& connection_;
        sqlite3_stmt* statement_;
        QString sql_;
    };

    sqlite3_stmt* prepare(const QString& sql);
    [[noreturn]] void fail(int code, const QString& sql) const;

    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> statements_;
};
