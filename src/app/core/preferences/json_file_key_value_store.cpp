#include "json_file_key_value_store.h"

#include "core/utils/json_reading.h"
#include "core/utils/owner_only.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

QString openErrorText(const QString& path, const QString& why) {
    return QStringLiteral("cannot open preferences %1: %2").arg(path, why);
}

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

// Writes the bytes atomically, owner-only before the first byte; answers the failure's text, or nothing.
std::optional<QString> writePrivately(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot make the folder of %1").arg(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!file.setPermissions(ownerOnly) || file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace

QString JsonFileKeyValueStore::asidePath(const QString& path) {
    return QFileInfo(path).dir().filePath(QStringLiteral("preferences.broken.json"));
}

std::shared_ptr<JsonFileKeyValueStore> JsonFileKeyValueStore::open(const QString& path) {
    QMap<QString, StoredValue> values;
    QMap<QString, std::string> foreign;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(openErrorText(path, file.errorString()).toStdString());
        // The file holds secrets; an older one may have been made readable by others.
        file.setPermissions(ownerOnly);
        const auto bytes = file.readAll();
        const auto json = readJsonDocument(bytes);
        if (!json)
            throw DamagedPreferencesFile(openErrorText(path, json.error()).toStdString());
        if (!json->is_object())
            throw DamagedPreferencesFile(openErrorText(path, QStringLiteral("not a JSON object")).toStdString());
        for (const auto& [key, item] : json->items()) {
            if (auto value = fromJson(item))
                values.insert(QString::fromStdString(key), std::move(*value));
            else
                foreign.insert(QString::fromStdString(key), item.dump());
        }
    }
    return std::shared_ptr<JsonFileKeyValueStore>(
        new JsonFileKeyValueStore(path, std::move(values), std::move(foreign)));
}

JsonFileKeyValueStore::JsonFileKeyValueStore(QString path, QMap<QString, StoredValue> values,
                                             QMap<QString, std::string> foreign)
    : MemoryKeyValueStore(std::move(values))
    , path_(std::move(path))
    , foreign_(std::move(foreign))
    , log_(infraLogger(QStringLiteral("JsonFileKeyValueStore"))) {
    if (foreign_.isEmpty())
        return;
    log_.warning(QStringLiteral("keeping preferences of kinds the store does not use as they are: [") +
                 foreign_.keys().join(QStringLiteral(", ")) + QLatin1Char(']'));
}

QCoro::Task<bool> JsonFileKeyValueStore::apply(QList<StoredChange> changes) {
    // A changed key is the store's own from now on; its foreign value comes back when the write fails.
    QMap<QString, std::string> replaced;
    for (const auto& item : changes) {
        if (const auto found = foreign_.constFind(item.key); found != foreign_.constEnd()) {
            replaced.insert(item.key, *found);
            foreign_.erase(found);
        }
    }
    const bool stored = co_await MemoryKeyValueStore::apply(std::move(changes));
    if (!stored)
        foreign_.insert(replaced);
    co_return stored;
}

QCoro::Task<bool> JsonFileKeyValueStore::clear() {
    if (QFile::exists(path_)) {
        QFile file(path_);
        const auto bytes = file.open(QIODevice::ReadOnly) ? std::optional(file.readAll()) : std::nullopt;
        const auto failure = bytes ? writePrivately(asidePath(path_), *bytes) : std::optional(file.errorString());
        if (failure) {
            log_.warning(QStringLiteral("not clearing preferences: cannot copy them to ") + asidePath(path_) +
                         QStringLiteral(": ") + *failure);
            co_return false;
        }
    }
    auto previous = std::exchange(foreign_, {});
    const bool cleared = co_await MemoryKeyValueStore::clear();
    if (!cleared)
        foreign_ = std::move(previous);
    co_return cleared;
}

bool JsonFileKeyValueStore::persist() {
    auto json = Json::object();
    for (auto it = values().constBegin(); it != values().constEnd(); ++it)
        json[it.key().toStdString()] = toJson(it.value());
    for (auto it = foreign_.constBegin(); it != foreign_.constEnd(); ++it)
        json[it.key().toStdString()] = Json::parse(it.value());
    const auto text = json.dump(2);
    if (const auto failure = writePrivately(path_, QByteArray::fromStdString(text))) {
        log_.warning(QStringLiteral("error writing preferences to ") + path_ + QStringLiteral(": ") + *failure);
        return false;
    }
    return true;
}
