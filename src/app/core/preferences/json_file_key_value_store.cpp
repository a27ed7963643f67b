#include "json_file_key_value_store.h"

#include "core/preferences/preferences_notice.h"
#include "core/utils/json_reading.h"
#include "core/utils/owner_only.h"
#include "files/atomic_file.h"
#include "files/lock_file.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;
using StoredValues = QMap<QString, StoredValue>;

// Larger than any preferences file the app writes; a file beyond it is not read on a write (the last one this run
// stored is the base then).
constexpr qint64 maxFileBytes = 16 * 1024 * 1024;
// How long a write waits for another instance's write of the same file.
constexpr int lockWaitMs = 2000;

std::optional<StoredValue> fromJson(const Json& json) {
    if (json.is_string())
        return QString::fromStdString(json.get<std::string>());
    if (json.is_boolean())
        return json.get<bool>();
    if (json.is_number_integer() && (json.is_number_unsigned() ? json.get<std::uint64_t>() <= INT64_MAX : true))
        return json.get<qint64>();
    if (json.is_number_float())
        return json.get<double>();
    if (json.is_array()) {
        QStringList items;
        for (const auto& item : json) {
            if (!item.is_string())
                return std::nullopt;
            items.append(QString::fromStdString(item.get<std::string>()));
        }
        return items;
    }
    return std::nullopt;
}

Json toJson(const StoredValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, QString>) {
                return v.toStdString();
            } else if constexpr (std::is_same_v<V, QStringList>) {
                auto array = Json::array();
                for (const auto& item : v)
                    array.push_back(item.toStdString());
                return array;
            } else {
                return v;
            }
        },
        value);
}

StoredValues keptValuesOf(const Json& object) {
    StoredValues values;
    for (const auto& [key, item] : object.items()) {
        if (auto value = fromJson(item))
            values.insert(QString::fromStdString(key), std::move(*value));
    }
    return values;
}

// The file as it is now, when it can be read as preferences.
std::optional<Json> readObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes)
        return std::nullopt;
    auto json = readJsonDocument(file.readAll());
    if (!json || !json->is_object())
        return std::nullopt;
    return std::move(*json);
}

std::optional<QString> writePrivately(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot make the folder ") + folder;
    return platform::writeFileAtomically(path, bytes, ownerOnly);
}

struct WriteResult {
    std::optional<QString> failure;
    // What the file holds after the write, as far as the store knows it.
    StoredValues stored;
    // Refused because another instance held the file for longer than a write waits.
    bool locked = false;
};

// The temporary files of the file's atomic writes ("preferences.json.AbC123"): one that exists while the lock is
// held was left by a write that was killed, and holds every setting, the LAN password among them.
QStringList leftTemporaryCopies(const QString& path) {
    const QFileInfo info(path);
    const QString prefix = info.fileName() + u'.';
    QStringList left;
    const auto entries =
        info.dir().entryInfoList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString tail = entry.fileName().mid(prefix.size());
        if (tail != QLatin1String("lock") &&
            std::all_of(tail.cbegin(), tail.cend(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
            left.append(entry.absoluteFilePath());
    }
    return left;
}

struct Change {
    std::string key;
    std::optional<Json> value;
};

// What only the writer thread touches.
struct Disk {
    QString path;
    // The file's content as of the last read or write of this run.
    Json stored = Json::object();

    // Merges the changes into the file as it is now (another instance may have changed other keys), or replaces it
    // by `whole`. Runs on the lane.
    WriteResult write(const std::vector<Change>& changes, const std::optional<Json>& whole) {
        platform::LockFile lock(lockPath(path));
        if (lock.tryLock(lockWaitMs) == platform::LockFile::Outcome::heldByOther)
            return {QStringLiteral("another instance keeps ") + path + QStringLiteral(" locked"), keptValuesOf(stored),
                    true};
        // Without a lock file (a folder that cannot be written) the write itself tells why it fails.
        Json next = whole ? *whole : readObject(path).value_or(stored);
        for (const auto& change : changes) {
            if (whole)
                break;
            if (change.value)
                next[change.key] = *change.value;
            else
                next.erase(change.key);
        }
        if (auto failure = writePrivately(path, QByteArray::fromStdString(next.dump(2))))
            return {std::move(failure), keptValuesOf(stored)};
        stored = std::move(next);
        return {std::nullopt, keptValuesOf(stored)};
    }

    // Removes what killed writes left; under the lock, so no write of another instance is under way.
    QStringList sweep() const {
        platform::LockFile lock(lockPath(path));
        if (lock.tryLock(lockWaitMs) != platform::LockFile::Outcome::locked)
            return {};
        QStringList removed;
        for (const QString& left : leftTemporaryCopies(path)) {
            if (QFile::remove(left))
                removed.append(QFileInfo(left).fileName());
        }
        return removed;
    }

    static QString lockPath(const QString& path) { return path + QStringLiteral(".lock"); }
};

} // namespace

// The writer thread: one thread, so writes run in the order they were made. Its work holds only the Disk, so the
// last reference to the lane is never dropped on its own thread.
struct JsonFileKeyValueStore::Lane {
    std::shared_ptr<Disk> disk = std::make_shared<Disk>();
    QThreadPool pool;

    template <typename Work, typename R = std::invoke_result_t<Work&, Disk&>> QFuture<R> run(Work work) {
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        pool.start([promise, disk = disk, work = std::move(work)]() mutable {
            promise->addResult(work(*disk));
            promise->finish();
        });
        return future;
    }

    ~Lane() { pool.waitForDone(); }
};

QString JsonFileKeyValueStore::asidePath(const QString& path) {
    const QDir folder = QFileInfo(path).dir();
    QString aside = folder.filePath(QStringLiteral("preferences.broken.json"));
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = folder.filePath(QStringLiteral("preferences.broken-%1.json").arg(n));
    return aside;
}

std::shared_ptr<JsonFileKeyValueStore> JsonFileKeyValueStore::open(const QString& path) {
    Json json = Json::object();
    QFile file(path);
    if (file.exists()) {
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
            throw PreferencesFileUnreadable(
                unreadablePreferencesText(path, QFileInfo(path).isDir() ? QString() : file.errorString()).toStdString());
        // The file holds secrets; an older one may have been made readable by others.
        file.setPermissions(ownerOnly);
        auto read = readJsonDocument(file.readAll());
        if (!read)
            throw DamagedPreferencesFile(
                QStringLiteral("cannot open preferences %1: %2").arg(path, read.error()).toStdString());
        if (!read->is_object())
            throw DamagedPreferencesFile(
                QStringLiteral("cannot open preferences %1: not a JSON object").arg(path).toStdString());
        json = std::move(*read);
    }
    return std::shared_ptr<JsonFileKeyValueStore>(
        new JsonFileKeyValueStore(path, keptValuesOf(json), json.dump()));
}

JsonFileKeyValueStore::JsonFileKeyValueStore(QString path, QMap<QString, StoredValue> values, std::string stored)
    : MemoryKeyValueStore(std::move(values))
    , path_(std::move(path))
    , lane_(std::make_shared<Lane>())
    , log_(infraLogger(QStringLiteral("JsonFileKeyValueStore"))) {
    lane_->disk->path = path_;
    lane_->disk->stored = Json::parse(stored);
    lane_->pool.setMaxThreadCount(1);
    lane_->pool.setObjectName(QStringLiteral("preferences writer"));
    // The container of the run is never destroyed: writes still on their way finish before the process ends.
    if (auto* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                         [lane = std::weak_ptr<Lane>(lane_)] {
                             if (const auto alive = lane.lock())
                                 alive->pool.waitForDone(5000);
                         });
    }
    lane_->run([log = log_](Disk& disk) {
        const QStringList removed = disk.sweep();
        for (const QString& name : removed)
            log.info(QStringLiteral("removed a temporary copy of the preferences a killed write left: ") + name);
        return removed.size();
    });
    QStringList foreign;
    for (const auto& [key, item] : lane_->disk->stored.items()) {
        if (!fromJson(item))
            foreign.append(QString::fromStdString(key));
    }
    if (foreign.isEmpty())
        return;
    foreign.sort();
    log_.warning(QStringLiteral("keeping preferences of kinds the store does not use as they are: [") +
                 foreign.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

JsonFileKeyValueStore::~JsonFileKeyValueStore() = default;

QCoro::Task<bool> JsonFileKeyValueStore::apply(QList<StoredChange> changes) {
    auto next = values();
    for (const auto& item : changes) {
        if (item.value)
            next.insert(item.key, *item.value);
        else
            next.remove(item.key);
    }
    co_return co_await store(std::move(next), std::move(changes), replaceWhole_);
}

QCoro::Task<bool> JsonFileKeyValueStore::clear() {
    auto copying = copyAside();
    const Copy copy = co_await copying;
    if (copy.failure) {
        log_.warning(QStringLiteral("not clearing preferences: cannot copy them to ") + copy.path +
                     QStringLiteral(": ") + *copy.failure);
        co_return false;
    }
    QList<StoredChange> removals;
    for (const QString& key : keys())
        removals.append({key, std::nullopt});
    co_return co_await store({}, std::move(removals), true);
}

QCoro::Task<QString> JsonFileKeyValueStore::setAsideUntilChanged() {
    auto keeping = keepCopy();
    const QString copy = co_await keeping;
    for (const QString& key : keys())
        generations_[key] = ++generation_;
    showValues({});
    replaceWhole_ = true;
    co_return copy;
}

QCoro::Task<QString> JsonFileKeyValueStore::keepCopy() {
    auto copying = copyAside();
    const Copy copy = co_await copying;
    if (copy.failure)
        throw std::runtime_error(copy.failure->toStdString());
    co_return copy.path;
}

QCoro::Task<JsonFileKeyValueStore::Copy> JsonFileKeyValueStore::copyAside() {
    const QString from = path_;
    QFuture<Copy> copied = lane_->run([from](Disk&) -> Copy {
        QFile file(from);
        if (!file.exists())
            return {};
        const QString aside = asidePath(from);
        if (!file.open(QIODevice::ReadOnly))
            return {aside, QStringLiteral("cannot read ") + from + QStringLiteral(": ") + file.errorString()};
        return {aside, writePrivately(aside, file.readAll())};
    });
    co_return co_await copied;
}

QCoro::Task<bool> JsonFileKeyValueStore::store(QMap<QString, StoredValue> next, QList<StoredChange> changes,
                                               bool whole) {
    const StoredValues before = values();
    showValues(next);
    QHash<QString, quint64> mine;
    std::vector<Change> delta;
    for (const auto& item : changes) {
        generations_[item.key] = ++generation_;
        mine[item.key] = generation_;
        delta.push_back({item.key.toStdString(), item.value ? std::optional(toJson(*item.value)) : std::nullopt});
    }
    std::optional<Json> replacement;
    if (whole) {
        replacement = Json::object();
        for (auto it = next.constBegin(); it != next.constEnd(); ++it)
            (*replacement)[it.key().toStdString()] = toJson(it.value());
    }
    const auto lane = lane_;
    QFuture<WriteResult> writing =
        lane->run([delta = std::move(delta), replacement = std::move(replacement)](Disk& disk) {
            return disk.write(delta, replacement);
        });
    ++pendingWrites_;
    const WriteResult result = co_await writing;
    --pendingWrites_;
    if (!result.failure) {
        if (whole)
            replaceWhole_ = false;
        co_return true;
    }
    lastFailure_ = *result.failure;
    log_.warning(QStringLiteral("error writing preferences to ") + path_ + QStringLiteral(": ") + lastFailure_);
    if (refusalListener_)
        refusalListener_(result.locked);
    // Set aside, the file is not what the run shows: a refused change goes back to what was shown before it.
    const StoredValues& kept = whole ? before : result.stored;
    auto shown = values();
    for (auto it = mine.constBegin(); it != mine.constEnd(); ++it) {
        if (generations_.value(it.key()) != it.value())
            continue;
        if (const auto found = kept.constFind(it.key()); found != kept.constEnd())
            shown.insert(it.key(), *found);
        else
            shown.remove(it.key());
    }
    showValues(std::move(shown));
    co_return false;
}
