#pragma once

#include "async/error.h"
#include "async/result.h"
#include "async/stream.h"
#include "core/db/app_proxy_entries.h"
#include "core/db/db_exceptions.h"
#include "core/db/db_worker.h"
#include "core/db/profile_entries.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace db_detail {

class PendingCall {
public:
    virtual ~PendingCall() = default;
    virtual void fail(std::exception_ptr error) = 0;
    virtual void complete() = 0;
    virtual bool done() const = 0;
};

// One statement's result on its way from the worker to the coroutine that waits for it.
template <typename R>
class Call final : public PendingCall {
public:
    void setValue(R value) { value_.emplace(std::move(value)); }
    void setError(std::exception_ptr error) { error_ = std::move(error); }
    void complete() override {
        done_ = true;
        if (auto waiter = std::exchange(waiter_, {}))
            waiter.resume();
    }
    void fail(std::exception_ptr error) override {
        if (done_)
            return;
        error_ = std::move(error);
        value_.reset();
        complete();
    }
    bool done() const override { return done_; }

    struct Awaiter {
        std::shared_ptr<Call> call;
        bool await_ready() const noexcept { return call->done_; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { call->waiter_ = waiter; }
        R await_resume() {
            if (call->error_)
                std::rethrow_exception(call->error_);
            return std::move(*call->value_);
        }
    };

private:
    std::optional<R> value_;
    std::exception_ptr error_;
    std::coroutine_handle<> waiter_;
    bool done_ = false;
};

// Drops a delivered result's reference on a pool thread. When the GUI thread falls behind the worker, the worker
// has already replaced its copy with a newer result, and the delivery holds the last reference: a long list would
// otherwise be freed on the GUI thread.
void releaseOffGuiThread(std::shared_ptr<const void> value);

// The GUI-thread end of a watched query.
template <typename T>
struct WatchSink {
    platform::Observer<T> observer;
    bool active = true;

    void data(const T& value) const {
        if (active && observer.onData)
            observer.onData(value);
    }
    void error(const platform::Error& error) const {
        if (active && observer.onError)
            observer.onError(error);
    }
};

template <typename T>
class TypedWatch final : public DbWorker::Watch {
public:
    TypedWatch(DbTables tables, std::function<T(SqlConnection&, const DbChange*)> query,
               std::shared_ptr<WatchSink<T>> sink)
        : Watch(tables)
        , query_(std::move(query))
        , sink_(std::move(sink)) {}

    DbWorker::Delivery run(SqlConnection& connection, const DbChange* change) override {
        try {
            auto value = std::make_shared<const T>(query_(connection, change));
            if (last_ && *last_ == *value)
                return {};
            last_ = value;
            return [sink = sink_, value]() mutable {
                sink->data(*value);
                releaseOffGuiThread(std::move(value));
            };
        } catch (...) {
            return [sink = sink_, error = platform::Error::current()] { sink->error(error); };
        }
    }

private:
    std::function<T(SqlConnection&, const DbChange*)> query_;
    std::shared_ptr<WatchSink<T>> sink_;
    std::shared_ptr<const T> last_;
};

} // namespace db_detail

// The one database of the run: the file "db.sqlite" in the database directory, opened lazily on its own worker
// thread with the schema brought to version 7. Every call is a task whose result comes back on the GUI thread;
// statements run one after the other on the worker, and a transaction holds the connection for its whole body.
// Writes re-run the watched queries of the tables they name; a watcher hears only results that changed.
class Db : public QObject {
public:
    static constexpr int schemaVersion = 7;
    using DirectoryLookup = std::function<QCoro::Task<QString>()>;

    // `fileName` in the database directory: "db.sqlite", or the name a wipe builds its new database under.
    Db(DirectoryLookup databaseDirectory, QString temporaryDirectory, QObject* parent = nullptr,
       QString fileName = QStringLiteral("db.sqlite"));
    ~Db() override;

    const ProfileEntries profileEntries;
    const AppProxyEntries appProxyEntries;
    // Every table in creation order.
    static QStringList allSchemaEntities();

    // The database file: the database directory joined with its file name ("db.sqlite").
    QCoro::Task<QString> file();
    // Closes the connection, copies the file and its side files aside (DbFiles::copyPathFor: db.broken.sqlite, or a
    // numbered name where that would replace a good copy by a worse one), then removes the file and its side files (WAL, shared memory, journal). A copy that is not whole and synced
    // fails with DbCopyFailedException before anything is removed; fails too when a file cannot be removed.
    QCoro::Task<void> deleteFiles();
    // Runs `body` on the worker without opening the connection, after the statements before it, and hands back
    // its result or its exception: the salvage reads the old file there before the new one is opened.
    template <typename R>
    QCoro::Task<R> offline(std::function<R()> body);
    // Closes the connection once the statements before it have run; a later statement opens it again.
    QCoro::Task<void> close();

    // Runs one statement that names no table to re-run watchers for (the start-up's "SELECT 1").
    QCoro::Task<void> customStatement(QString sql, std::vector<SqlValue> arguments = {});

    // Runs `body(connection)` on the worker and hands back its result.
    template <typename Fn>
    auto read(Fn body) -> QCoro::Task<std::invoke_result_t<Fn&, SqlConnection&>> {
        return run<Fn>(changeOf(noTables), false, std::move(body));
    }
    // The same for a body that writes `tables`: their watched queries run again afterwards.
    template <typename Fn>
    auto write(DbTables tables, Fn body) -> QCoro::Task<std::invoke_result_t<Fn&, SqlConnection&>> {
        return run<Fn>(changeOf(tables), false, std::move(body));
    }
    // A body in one transaction: committed when it returns, rolled back when it throws; nothing else runs on
    // the connection in between.
    template <typename Fn>
    auto transaction(DbTables tables, Fn body) -> QCoro::Task<std::invoke_result_t<Fn&, SqlConnection&>> {
        return run<Fn>(changeOf(tables), true, std::move(body));
    }
    // The same for a body that may name, in `change->rows`, the only rows it touched: watched queries that follow
    // rows re-read just those. The body runs on the worker, before the watched queries.
    template <typename Fn>
    auto transaction(std::shared_ptr<DbChange> change, Fn body)
        -> QCoro::Task<std::invoke_result_t<Fn&, SqlConnection&>> {
        return run<Fn>(std::move(change), true, std::move(body));
    }

    // A query that runs on listening and again after every write to `tables`; a result equal to the previous
    // one is not delivered. Errors are delivered as error events.
    template <typename T>
    platform::Stream<T> watch(DbTables tables, std::function<T(SqlConnection&)> query) {
        return watchChanges<T>(tables, [query = std::move(query)](SqlConnection& connection, const DbChange*) {
            return query(connection);
        });
    }
    // The same for a query that also hears what the write changed (none on its first run).
    template <typename T>
    platform::Stream<T> watchChanges(DbTables tables, std::function<T(SqlConnection&, const DbChange*)> query);

    // Called once, on the GUI thread, when a statement or watched query of this Db meets a damaged page ("database
    // disk image is malformed") after the open check passed; the caller's own error goes on as before.
    void setDamageHandler(std::function<void(const platform::Error&)> handler) { damageHandler_ = std::move(handler); }

private:
    static std::shared_ptr<DbChange> changeOf(DbTables tables) {
        return std::make_shared<DbChange>(DbChange{tables, std::nullopt});
    }

    template <typename Fn, typename R = std::invoke_result_t<Fn&, SqlConnection&>>
    QCoro::Task<R> run(std::shared_ptr<DbChange> change, bool inTransaction, Fn body);

    static QCoro::Task<void> discardValue(QCoro::Task<platform::Unit> task) { co_await task; }

    template <typename R>
    QCoro::Task<R> submit(std::shared_ptr<DbChange> change, bool inTransaction,
                          std::function<R(SqlConnection&)> body);

    // Runs `job` on the worker, then its deliveries (and the worker's deferred log lines) here.
    void post(const QString& path, std::function<DbWorker::Deliveries(DbWorker&)> job);
    void postUnopened(std::function<void(DbWorker&)> job);
    // Runs `job` on the worker without opening the connection first; `call` completes here afterwards.
    void postOffline(std::shared_ptr<db_detail::PendingCall> call, std::function<void(DbWorker&)> job);
    quint64 track(std::shared_ptr<db_detail::PendingCall> call);
    void untrack(quint64 id) { pending_.remove(id); }
    void stopWorker();
    void reportDamage(const platform::Error& error);

    DirectoryLookup databaseDirectory_;
    QString fileName_;
    std::function<void(const platform::Error&)> damageHandler_;
    bool damageReported_ = false;
    std::optional<QString> file_;
    QThread* thread_;
    DbWorker* worker_;
    quint64 nextId_ = 1;
    QHash<quint64, std::shared_ptr<db_detail::PendingCall>> pending_;
};

// Not a coroutine itself: the body becomes the std::function parameter of submit's frame in a plain call, so no
// temporary with a destructor sits in a co_await expression (g++ 12 destroys such temporaries twice).
template <typename Fn, typename R>
QCoro::Task<R> Db::run(std::shared_ptr<DbChange> change, bool inTransaction, Fn body) {
    if constexpr (std::is_void_v<R>) {
        std::function<platform::Unit(SqlConnection&)> wrapped = [body = std::move(body)](
                                                                    SqlConnection& connection) mutable {
            body(connection);
            return platform::unit;
        };
        return discardValue(submit<platform::Unit>(std::move(change), inTransaction, std::move(wrapped)));
    } else {
        return submit<R>(std::move(change), inTransaction, std::function<R(SqlConnection&)>(std::move(body)));
    }
}

template <typename R>
QCoro::Task<R> Db::submit(std::shared_ptr<DbChange> change, bool inTransaction,
                          std::function<R(SqlConnection&)> body) {
    QCoro::Task<QString> pathTask = file();
    const QString path = co_await pathTask;
    auto call = std::make_shared<db_detail::Call<R>>();
    const quint64 id = track(call);
    post(path, [call, id, change, inTransaction, body = std::move(body), self = QPointer<Db>(this)](
                   DbWorker& worker) -> DbWorker::Deliveries {
        bool written = false;
        std::optional<platform::Error> damage;
        try {
            worker.ensureOpen();
            SqlConnection& connection = worker.connection();
            // IMMEDIATE takes the write lock first, waiting (busy time-out) for another program's: a transaction
            // that read first and then wanted to write would be refused at once to avoid a deadlock.
            if (inTransaction)
                connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
            try {
                call->setValue(body(connection));
                if (inTransaction)
                    connection.execute(QStringLiteral("COMMIT"));
            } catch (...) {
                if (inTransaction) {
                    try {
                        connection.execute(QStringLiteral("ROLLBACK"));
                    } catch (...) {
                        // The body's failure is the one to report.
                    }
                }
                throw;
            }
            written = change->tables != noTables;
        } catch (...) {
            call->setError(std::current_exception());
            if (isDbDamage(std::current_exception()))
                damage = platform::Error::current();
        }
        DbWorker::Deliveries deliveries = written ? worker.rerun(*change) : DbWorker::Deliveries{};
        deliveries.push_back([call, id, self, damage] {
            if (self) {
                self->untrack(id);
                if (damage)
                    self->reportDamage(*damage);
            }
            call->complete();
        });
        return deliveries;
    });
    // A named awaiter: g++ 12 mishandles temporaries with destructors in a co_await operand.
    typename db_detail::Call<R>::Awaiter awaiter{call};
    co_return co_await awaiter;
}

template <typename R>
QCoro::Task<R> Db::offline(std::function<R()> body) {
    auto call = std::make_shared<db_detail::Call<R>>();
    postOffline(call, [call, body = std::move(body)](DbWorker&) {
        try {
            call->setValue(body());
        } catch (...) {
            call->setError(std::current_exception());
        }
    });
    typename db_detail::Call<R>::Awaiter awaiter{call};
    co_return co_await awaiter;
}

template <typename T>
platform::Stream<T> Db::watchChanges(DbTables tables, std::function<T(SqlConnection&, const DbChange*)> query) {
    return platform::Stream<T>([self = QPointer<Db>(this), tables, query](platform::Observer<T> observer) {
        observer.onError = [self, onError = std::move(observer.onError)](const platform::Error& error) {
            if (self && isDbDamage(error.exception))
                self->reportDamage(error);
            if (onError)
                onError(error);
        };
        auto sink = std::make_shared<db_detail::WatchSink<T>>(db_detail::WatchSink<T>{std::move(observer), true});
        if (!self) {
            sink->error(platform::Error::of(DbClosedException()));
            return platform::Subscription();
        }
        const quint64 id = self->nextId_++;
        auto watch = std::make_shared<db_detail::TypedWatch<T>>(tables, query, sink);
        [](QPointer<Db> db, quint64 watchId, std::shared_ptr<db_detail::TypedWatch<T>> typed,
           std::shared_ptr<db_detail::WatchSink<T>> target) -> QCoro::Task<> {
            QCoro::Task<QString> pathTask = db->file();
            const QString path = co_await pathTask;
            if (!db || !target->active)
                co_return;
            db->post(path, [watchId, typed, target](DbWorker& worker) -> DbWorker::Deliveries {
                try {
                    worker.ensureOpen();
                } catch (...) {
                    return {[target, error = platform::Error::current()] { target->error(error); }};
                }
                worker.addWatch(watchId, typed);
                if (auto first = typed->run(worker.connection(), nullptr))
                    return {std::move(first)};
                return {};
            });
        }(self, id, watch, sink);
        return platform::Subscription([self, id, sink] {
            sink->active = false;
            if (self)
                self->postUnopened([id](DbWorker& worker) { worker.removeWatch(id); });
        });
    });
}
