#pragma once

#include "async/result.h"
#include "core/db/db.h"
#include "core/logger/logger.h"
#include "finish_task.h"
#include "task_probe.h"
#include "wait.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace dbtest {

inline QCoro::Task<platform::Unit> asUnit(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return platform::unit;
}

// Runs a task to its end on the event loop (bounded) and returns its value or rethrows its exception.
template <typename T>
T await(QCoro::Task<T> task) {
    return testsupport::finish(std::move(task), 10000);
}

inline void await(QCoro::Task<void> task) {
    await(asUnit(std::move(task)));
}

// The exception a task ends with, for EXPECT_THROW-like checks with a look at the text.
template <typename E, typename T>
std::optional<QString> failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const E& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

inline std::unique_ptr<Db> openDb(const QString& directory) {
    return std::make_unique<Db>([directory]() -> QCoro::Task<QString> { co_return directory; }, directory);
}

// Plain SQLite access beside Db: builds fixture files of older schemas and looks at files afterwards.
class RawDb {
public:
    explicit RawDb(const QString& path) {
        if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open fixture");
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const QString& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(text);
        }
    }

    // The rows of a query, each column as text ("NULL" for NULL).
    std::vector<QStringList> rows(const QString& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        std::vector<QStringList> result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

    QString value(const QString& sql) {
        const auto all = rows(sql);
        return all.empty() || all.front().isEmpty() ? QString() : all.front().front();
    }

    int userVersion() { return value(QStringLiteral("PRAGMA user_version")).toInt(); }

    QStringList columns(const QString& table) {
        QStringList names;
        for (const auto& row : rows(QStringLiteral("PRAGMA table_info(") + table + u')'))
            names << row.at(1);
        return names;
    }

private:
    sqlite3* db_ = nullptr;
};

// Records the warnings and infos of the process's loggers while alive.
class LogCapture {
public:
    LogCapture()
        : subscription_(processLogRoot().listen([this](const LogRecord& record) {
            lines.push_back(record.loggerName + QStringLiteral(": ") + record.message);
        })) {}

    bool contains(const QString& part) const {
        for (const auto& line : lines) {
            if (line.contains(part))
                return true;
        }
        return false;
    }

    QStringList lines;

private:
    platform::Subscription subscription_;
};

// A temporary folder with a database in it.
class DbFixture : public ::testing::Test {
protected:
    QString path() const { return QDir(dir.path()).filePath(QStringLiteral("db.sqlite")); }
    Db& db() {
        if (!db_)
            db_ = openDb(dir.path());
        return *db_;
    }
    void closeDb() {
        if (db_)
            await(db_->close());
        db_.reset();
    }

    QTemporaryDir dir;
    std::unique_ptr<Db> db_;
};

} // namespace dbtest
