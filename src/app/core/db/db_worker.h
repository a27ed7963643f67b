#pragma once

#include "core/db/sql_connection.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The tables a statement writes or a watched query reads, as bits.
enum DbTable : int { noTables = 0, profileEntriesTable = 1, appProxyEntriesTable = 2 };
using DbTables = int;

// What a write changed: the tables it names and, when the write knows them, the keys of the only rows it touched.
struct DbChange {
    DbTables tables = noTables;
    std::optional<QStringList> rows;
};

// Lives on the database's worker thread and owns the connection there. Every method runs on that thread.
class DbWorker : public QObject {
public:
    // Work for the GUI thread, made on the worker: a value to hand to a waiting caller or a watcher, a log line.
    using Delivery = std::function<void()>;
    using Deliveries = std::vector<Delivery>;

    // A watched query as the worker sees it: reruns and answers what to deliver (nothing when unchanged).
    class Watch {
    public:
        explicit Watch(DbTables tables) : tables_(tables) {}
        virtual ~Watch() = default;
        DbTables tables() const { return tables_; }
        // `change` is none on the first run of a new watch.
        virtual Delivery run(SqlConnection& connection, const DbChange* change) = 0;

    private:
        DbTables tables_;
    };

    DbWorker(int schemaVersion, QString temporaryDirectory);

    // Opens the file and brings its schema up to date unless already open; throws the open's error and leaves
    // the connection closed then, so the next statement tries again.
    void ensureOpen();
    // The file the next opening uses.
    void setPath(const QString& path) { path_ = path; }
    SqlConnection& connection() { return connection_; }
    void close() { connection_.close(); }

    void addWatch(quint64 id, std::shared_ptr<Watch> watch) { watches_[id] = std::move(watch); }
    void removeWatch(quint64 id) { watches_.erase(id); }
    // Runs every watched query that reads one of the changed tables.
    Deliveries rerun(const DbChange& change);

private:
    int schemaVersion_;
    QString temporaryDirectory_;
    QString path_;
    SqlConnection connection_;
    std::map<quint64, std::shared_ptr<Watch>> watches_;
};
