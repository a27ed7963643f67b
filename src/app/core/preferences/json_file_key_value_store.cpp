#include "json_file_key_value_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::runtime_error openError(const QString& path, const QString& why) {
    return std::runtime_error(QStringLiteral("cannot open preferences %1: %2").arg(path, why).toStdString());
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

} // namespace

std::shared_ptr<JsonFileKeyValueStore> JsonFileKeyValueStore::open(const QString& path) {
    QMap<QString, StoredValue> values;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw openError(path, file.errorString());
        const auto bytes = file.readAll();
        const auto json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (json.is_discarded() || !json.is_object())
            throw openError(path, QStringLiteral("not a JSON object"));
        for (const auto& [key, item] : json.items()) {
            // A value of a kind the store does not keep is left out rather than failing every start.
            if (auto value = fromJson(item))
                values.insert(QString::fromStdString(key), std::move(*value));
        }
    }
    return std::shared_ptr<JsonFileKeyValueStore>(new JsonFileKeyValueStore(path, std::move(values)));
}

JsonFileKeyValueStore::JsonFileKeyValueStore(QString path, QMap<QString, StoredValue> values)
    : MemoryKeyValueStore(std::move(values))
    , path_(std::move(path)) {}

bool JsonFileKeyValueStore::persist() {
    auto json = Json::object();
    for (auto it = values().constBegin(); it != values().constEnd(); ++it)
        json[it.key().toStdString()] = toJson(it.value());
    const auto text = json.dump(2);

    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return false;
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Owner only before the first byte: the store holds secrets such as the sharing password.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
