#include "core/db/db.h"

#include "core/db/db_deferred_log.h"
#include "core/db/db_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <chrono>

namespace {

// How long destruction waits for the statement running on the worker.
constexpr std::chrono::seconds workerStopLimit{5};

} // namespace

Db::Db(DirectoryLookup databaseDirectory, QString temporaryDirectory, QObject* parent, QString fileName)
    : QObject(parent)
    , databaseDirectory_(std::move(databaseDirectory))
    , fileName_(std::move(fileName))
    , thread_(new QThread)
    , worker_(new DbWorker(schemaVersion, std::move(temporaryDirectory))) {
    thread_->setObjectName(QStringLiteral("db"));
    worker_->moveToThread(thread_);
    thread_->start();
}

Db::~Db() {
    stopWorker();
    // Statements that never ran end with an error instead of waiting forever.
    const auto calls = std::exchange(pending_, {});
    for (const auto& call : calls)
        call->fail(std::make_exception_ptr(DbClosedException()));
}

QStringList Db::allSchemaEntities() {
    return {QString::fromLatin1(ProfileEntries::tableName), QString::fromLatin1(AppProxyEntries::tableName)};
}

QCoro::Task<QString> Db::file() {
    if (!file_) {
        QCoro::Task<QString> lookup = databaseDirectory_();
        const QString directory = co_await lookup;
        file_ = QDir(directory).filePath(fileName_);
    }
    // A copy: QCoro's co_return moves from an lvalue, which would empty the member.
    co_return QString(*file_);
}

QCoro::Task<void> Db::deleteFiles() {
    QCoro::Task<QString> pathTask = file();
    const QString path = co_await pathTask;
    QCoro::Task<platform::Unit> removal = offline<platform::Unit>([worker = worker_, path] {
        // Runs on the worker, which owns the connection; nothing else touches it meanwhile.
        worker->close();
        // The journals go with the copy: committed rows may still live only in the WAL. Throws, deleting nothing,
        // when the copy cannot be made whole.
        DbFiles::copyAside(path, DbFiles::copyPathFor(path));
        DbFiles::remove(path);
        return platform::unit;
    });
    co_await removal;
}

QCoro::Task<void> Db::close() {
    QCoro::Task<platform::Unit> closing = offline<platform::Unit>([worker = worker_] {
        worker->close();
        return platform::unit;
    });
    co_await closing;
}

void Db::postOffline(std::shared_ptr<db_detail::PendingCall> call, std::function<void(DbWorker&)> job) {
    const quint64 id = track(call);
    postUnopened([call, id, job = std::move(job), self = QPointer<Db>(this)](DbWorker& worker) {
        job(worker);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [call, id, self] {
                if (self)
                    self->untrack(id);
                call->complete();
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<void> Db::customStatement(QString sql, std::vector<SqlValue> arguments) {
    QCoro::Task<void> statement = read([sql = std::move(sql), arguments = std::move(arguments)](
                                           SqlConnection& connection) { connection.execute(sql, arguments); });
    co_await statement;
}

void db_detail::releaseOffGuiThread(std::shared_ptr<const void> value) {
    // Held elsewhere too (the worker's last result, a listener's copy): nothing to free here.
    if (value.use_count() > 1)
        return;
    QThreadPool::globalInstance()->start([value = std::move(value)]() mutable { value.reset(); });
}

void Db::post(const QString& path, std::function<DbWorker::Deliveries(DbWorker&)> job) {
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_, path, job = std::move(job)] {
            worker->setPath(path);
            auto deliveries = job(*worker);
            for (auto& line : DbDeferredLog::take())
                deliveries.insert(deliveries.begin(), std::move(line));
            // Handed to the application object, which outlives this Db: a late result still reaches its waiter.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [deliveries = std::move(deliveries)] {
                    for (const auto& delivery : deliveries)
                        delivery();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void Db::postUnopened(std::function<void(DbWorker&)> job) {
    QMetaObject::invokeMethod(worker_, [worker = worker_, job = std::move(job)] { job(*worker); },
                              Qt::QueuedConnection);
}

void Db::reportDamage(const platform::Error& error) {
    if (damageReported_ || !damageHandler_)
        return;
    damageReported_ = true;
    // A copy: the handler may replace this Db (and with it the member) while it runs.
    const auto handler = damageHandler_;
    handler(error);
}

quint64 Db::track(std::shared_ptr<db_detail::PendingCall> call) {
    const quint64 id = nextId_++;
    pending_.insert(id, std::move(call));
    return id;
}

void Db::stopWorker() {
    // The connection closes on its own thread after the statements already queued.
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->close(); }, Qt::QueuedConnection);
    thread_->quit();
    if (thread_->wait(QDeadlineTimer(workerStopLimit))) {
        delete worker_;
        delete thread_;
        return;
    }
    // A statement still runs: let the thread end by itself and free what it owns then.
    QObject::connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
}
