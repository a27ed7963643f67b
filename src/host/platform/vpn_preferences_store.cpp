/*
 * Keeps the tunnel configurations in saved_ and mirrors them to a JSON file when one is given.
 * Changes are made to saved_ at once on the calling thread; persist then hands a finished JSON
 * snapshot to the writer thread, which never touches saved_, and the answer returns to the store's
 * thread. Operations without a write answer through later(), so no callback runs inside the call
 * that requested it. Reading happens once, in the constructor, through fromJson, the counterpart
 * of toJson.
 */
#include "platform/vpn_preferences_store.h"

#include "files/atomic_file.h"
#include "platform/serial_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace host {

namespace {

constexpr qint64 kMaxFileBytes = 256 * 1024 * 1024; // configurations carry their resources
// Counted from the provider configuration at depth 0: a value at depth 64 is still read, one at
// depth 65 becomes a default-constructed value. This bounds the recursion of fromJsonValue.
constexpr int kMaxDepth = 64;
const QString kBytesTag = QStringLiteral("$bytes");

// Recurses through lists and maps. JSON has no byte type, so bytes become a one-key object holding
// base64: the two bytes 01 02 are written as {"$bytes":"AQI="}.
QJsonValue toJsonValue(const platform::EncodableValue& value) {
    using Kind = platform::EncodableValue::Kind;
    switch (value.kind()) {
    case Kind::Null:
        return QJsonValue::Null;
    case Kind::Bool:
        return value.toBool();
    // Both widths are written as a plain JSON number, so the file does not record which one it
    // was.
    case Kind::Int32:
    case Kind::Int64:
        return static_cast<qint64>(value.toInt64());
    case Kind::Double:
        return value.toDouble();
    case Kind::String:
        return value.toString();
    case Kind::Bytes:
        return QJsonObject{{kBytesTag, QString::fromLatin1(value.toBytes().toBase64())}};
    case Kind::List: {
        QJsonArray array;
        for (const auto& item : value.toList())
            array.append(toJsonValue(item));
        return array;
    }
    case Kind::Map: {
        QJsonObject object;
        for (const auto& [key, item] : value.toMap())
            object.insert(key, toJsonValue(item));
        return object;
    }
    }
    return QJsonValue::Null;
}

platform::EncodableValue fromJsonValue(const QJsonValue& value, int depth) {
    if (depth > kMaxDepth)
        return {};
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // JSON has a single number type, so the value decides: 3.0 survives the round trip to
        // qint64 and is returned as the integer 3, while 2.5 truncates to 2, differs, and stays a
        // double.
        const auto integral = static_cast<qint64>(number);
        if (static_cast<double>(integral) == number)
            return integral;
        return number;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        platform::EncodableList list;
        for (const QJsonValue& item : value.toArray())
            list.push_back(fromJsonValue(item, depth + 1));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // The tag counts only as the sole key and with a string value; an object with further keys
        // is read as an ordinary map.
        if (object.size() == 1 && object.value(kBytesTag).isString())
            return QByteArray::fromBase64(object.value(kBytesTag).toString().toLatin1());
        platform::EncodableMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJsonValue(it.value(), depth + 1));
        return map;
    }
    default:
        return {};
    }
}

} // namespace

VpnPreferencesStore::VpnPreferencesStore(QString file, MakeConnection makeConnection)
    : file_(std::move(file))
    , makeConnection_(std::move(makeConnection)) {
    // A null writer_ marks the memory-only mode; persist tests it to decide whether there is a
    // file to write.
    if (file_.isEmpty())
        return;
    writer_ = std::make_unique<SerialQueue>(QStringLiteral("vpn-preferences"));
    QFile stored(file_);
    // A missing file has size 0 but fails to open, and one above the limit is not opened; either
    // way saved_ starts empty. The read has the same cap, so a file that grows after the size
    // check cannot exceed it.
    if (stored.size() <= kMaxFileBytes && stored.open(QIODevice::ReadOnly))
        saved_ = fromJson(stored.read(kMaxFileBytes));
}

// Defined here because unique_ptr needs the complete SerialQueue to delete it, and the header only
// declares that class. writer_ is the last member, so it is destroyed first and its thread is
// joined while the other members still exist.
VpnPreferencesStore::~VpnPreferencesStore() = default;

void VpnPreferencesStore::later(std::function<void()> work) {
    // With this as context, a pending answer is dropped if the store is destroyed first.
    QTimer::singleShot(0, this, std::move(work));
}

void VpnPreferencesStore::loadAll(
    std::function<void(std::expected<std::vector<TunnelConfiguration>, VpnError>)> done) {
    // exchange takes the scripted error and clears it in one step, so the next call succeeds
    // again. The other operations use the same pattern.
    if (auto error = std::exchange(failLoadAll, std::nullopt))
        return later([done, error = *error] { done(std::unexpected(error)); });
    // saved_ is read when the timer fires, so a change made after this call but before that turn
    // is included in the answer.
    later([this, done] { done(saved_); });
}

void VpnPreferencesStore::save(TunnelConfiguration configuration, std::function<void(std::optional<VpnError>)> done) {
    // Counts attempts: a save that fails by script is counted too, although it leaves saved_
    // untouched.
    ++saveCount;
    if (auto error = std::exchange(failSave, std::nullopt))
        return later([done, error] { done(error); });
    // saved_ holds the new configuration as soon as save returns; the later answer tells only how
    // the file write went.
    put(std::move(configuration));
    persist(std::move(done));
}

void VpnPreferencesStore::load(const QString& id,
                               std::function<void(std::expected<TunnelConfiguration, VpnError>)> done) {
    if (auto error = std::exchange(failLoad, std::nullopt))
        return later([done, error = *error] { done(std::unexpected(error)); });
    // id is captured by copy because the caller's reference may be gone by then. The lookup also
    // waits for that turn, so a configuration removed in between is answered with the error.
    later([this, id, done] {
        const auto found = std::ranges::find(saved_, id, &TunnelConfiguration::id);
        if (found == saved_.end())
            done(std::unexpected(VpnError{QStringLiteral("NEVPNErrorDomain"), 1,
                                          QStringLiteral("The VPN configuration is invalid.")}));
        else
            done(*found);
    });
}

void VpnPreferencesStore::remove(const QString& id, std::function<void(std::optional<VpnError>)> done) {
    if (auto error = std::exchange(failRemove, std::nullopt))
        return later([done, error] { done(error); });
    // An unknown id erases nothing, yet the list is still persisted and the answer depends on that
    // write alone. The entry in connections_ stays.
    std::erase_if(saved_, [&](const TunnelConfiguration& saved) { return saved.id == id; });
    persist(std::move(done));
}

std::shared_ptr<TunnelConnection> VpnPreferencesStore::connection(const QString& id) {
    // operator[] inserts a null pointer for a new id, which is filled just below. Since entries
    // are not erased, removing a configuration and saving it again under the same id gives back
    // the same connection.
    auto& held = connections_[id];
    if (!held)
        held = makeConnection_();
    return held;
}

void VpnPreferencesStore::put(TunnelConfiguration configuration) {
    // The id is the key: a known one is replaced in place and keeps its position, a new one goes
    // to the end, so put adds no duplicates.
    const auto found = std::ranges::find(saved_, configuration.id, &TunnelConfiguration::id);
    if (found == saved_.end())
        saved_.push_back(std::move(configuration));
    else
        *found = std::move(configuration);
}

void VpnPreferencesStore::persist(std::function<void(std::optional<VpnError>)> done) {
    if (!writer_)
        return later([done] { done(std::nullopt); });
    QPointer<VpnPreferencesStore> self(this);
    // toJson runs here, on the calling thread, when the capture is built. Snapshots are written in
    // posting order, so of two quick saves the later one ends up in the file.
    writer_->post([self, file = file_, bytes = toJson(saved_), done] {
        std::optional<VpnError> error;
        const QString folder = QFileInfo(file).absolutePath();
        // The steps short-circuit in order: the folder must exist and be limited to its owner
        // before the file is written into it. writeFileAtomically yields a true value on failure,
        // hence the negation.
        const bool written = QDir().mkpath(folder) &&
                             QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
                             !platform::writeFileAtomically(file, bytes, QFile::ReadOwner | QFile::WriteOwner);
        if (!written)
            error = VpnError{QStringLiteral("NEVPNErrorDomain"), 5,
                             QStringLiteral("The VPN preferences could not be saved.")};
        // Brings the answer back from the writer to the store's thread, where self is checked
        // again before done is called.
        QMetaObject::invokeMethod(
            self.data(), [self, done, error] { if (self) done(error); }, Qt::QueuedConnection);
    });
}

QByteArray VpnPreferencesStore::toJson(const std::vector<TunnelConfiguration>& configurations) {
    QJsonArray list;
    for (const TunnelConfiguration& configuration : configurations) {
        QJsonObject object{{QStringLiteral("id"), configuration.id},
                           {QStringLiteral("localizedDescription"), configuration.localizedDescription},
                           {QStringLiteral("enabled"), configuration.enabled},
                           {QStringLiteral("onDemandEnabled"), configuration.onDemandEnabled}};
        QJsonArray rules;
        for (const OnDemandRule& rule : configuration.onDemandRules)
            rules.append(QJsonObject{{QStringLiteral("action"), rule.action},
                                     {QStringLiteral("interfaceTypeMatch"), rule.interfaceTypeMatch}});
        object.insert(QStringLiteral("onDemandRules"), rules);
        // An absent protocol, like an absent providerConfiguration, leaves its key out instead of
        // writing an empty object, so fromJson can tell "none" from "empty".
        if (const auto& protocol = configuration.protocol) {
            QJsonObject saved{{QStringLiteral("providerBundleIdentifier"), protocol->providerBundleIdentifier},
                              {QStringLiteral("serverAddress"), protocol->serverAddress},
                              {QStringLiteral("disconnectOnSleep"), protocol->disconnectOnSleep}};
            if (protocol->providerConfiguration)
                saved.insert(QStringLiteral("providerConfiguration"), toJsonValue(*protocol->providerConfiguration));
            object.insert(QStringLiteral("protocol"), saved);
        }
        list.append(object);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

std::vector<TunnelConfiguration> VpnPreferencesStore::fromJson(const QByteArray& json) {
    std::vector<TunnelConfiguration> configurations;
    // Malformed JSON gives a null document whose array() is empty, so the result is an empty list
    // and not an error.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    for (const QJsonValue& item : document.array()) {
        const QJsonObject object = item.toObject();
        TunnelConfiguration configuration;
        configuration.id = object.value(QStringLiteral("id")).toString();
        // An item that is no object converts to an empty one and is dropped here too, as it has no
        // id. Other missing fields do not drop an entry: a missing "enabled" reads as false.
        if (configuration.id.isEmpty())
            continue;
        configuration.localizedDescription = object.value(QStringLiteral("localizedDescription")).toString();
        configuration.enabled = object.value(QStringLiteral("enabled")).toBool();
        configuration.onDemandEnabled = object.value(QStringLiteral("onDemandEnabled")).toBool();
        for (const QJsonValue& rule : object.value(QStringLiteral("onDemandRules")).toArray())
            configuration.onDemandRules.push_back({rule.toObject().value(QStringLiteral("action")).toString(),
                                                   rule.toObject().value(QStringLiteral("interfaceTypeMatch")).toInt()});
        if (const QJsonValue saved = object.value(QStringLiteral("protocol")); saved.isObject()) {
            const QJsonObject protocol = saved.toObject();
            TunnelProviderProtocol read{protocol.value(QStringLiteral("providerBundleIdentifier")).toString(),
                                        protocol.value(QStringLiteral("serverAddress")).toString(),
                                        protocol.value(QStringLiteral("disconnectOnSleep")).toBool(),
                                        std::nullopt};
            // Without an object under this key the field keeps the nullopt set above; an empty
            // object gives an empty map.
            if (const QJsonValue provider = protocol.value(QStringLiteral("providerConfiguration")); provider.isObject())
                read.providerConfiguration = fromJsonValue(provider, 0).toMap();
            configuration.protocol = std::move(read);
        }
        configurations.push_back(std::move(configuration));
    }
    return configurations;
}

} // namespace host
