/*
 * Turns a VPN configuration into a self-contained snapshot: JSON text in which local file paths
 * are replaced by resource names, plus the bytes of those files. snapshotVpnConfigurationNow reads
 * and parses the document, lets a Snapshotter rewrite it in place while collecting contents, then
 * serialises it. The walk order fixes both the numbering of the resources and how the shared byte
 * budget is spent.
 */
#include "korvanecore/core_interface/vpn_config_snapshot.h"

#include "core/utils/json_reading.h"
#include "korvanecore/core_interface/worker_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

// The configuration itself is not bounded by the resource limit; this only keeps a runaway file out of memory.
constexpr JsonReadLimits kConfigLimits{128, 256LL * 1024 * 1024};

const char* const kResourcesTooLarge =
    "Local VPN resources exceed the 32 MB snapshot limit. Use remote rule sets for large files.";

// Reads a regular file of at most `maxBytes`, bounded while reading: the size a device or a pipe reports says
// nothing ("/dev/zero" reports 0 and never ends), and opening a pipe would wait for a writer. `tooLarge` is the
// error of a file that goes past the bound.
QByteArray readRegularFile(const QString& path, qint64 maxBytes, const std::string& tooLarge) {
    const QFileInfo info(path);
    if (!info.exists())
        throw VpnSnapshotError("cannot read " + path.toStdString() + ": no such file");
    if (!info.isFile())
        throw VpnSnapshotError("cannot read " + path.toStdString() + ": not a regular file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VpnSnapshotError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    if (file.size() > maxBytes)
        throw VpnSnapshotError(tooLarge);
    // One byte past the bound tells a file that grew since its size was taken.
    QByteArray bytes = file.read(maxBytes + 1);
    // A failed read can return an empty array, just as an empty file does; only the error state
    // tells them apart.
    if (file.error() != QFileDevice::NoError)
        throw VpnSnapshotError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    if (bytes.size() > maxBytes)
        throw VpnSnapshotError(tooLarge);
    return bytes;
}

// These keys are inlined wherever they occur, while a plain "path" also needs the right
// surroundings (see walk).
bool isAlwaysInlined(std::string_view key) {
    return key == "certificate_path" || key == "key_path" || key == "client_certificate_path" ||
           key == "client_key_path" || key == "private_key_path";
}

class Snapshotter {
public:
    Snapshotter(QString directory, qint64 limit)
        : directory_(std::move(directory))
        , limit_(limit) {}

    // `carriedKey` is the key under which `value` was found, and arrays pass it on to their
    // elements. So "path" qualifies in {"geoip": {"path": "a.db"}} through the carried key and in
    // {"type": "local", "path": "a.srs"} through the type, but not in an object of type "remote"
    // under another key.
    void walk(Json& value, std::string_view carriedKey) {
        if (value.is_array()) {
            for (Json& element : value)
                walk(element, carriedKey);
        } else if (value.is_object()) {
            const bool localObject = value.contains("type") && value["type"] == "local";
            const bool geoObject = carriedKey == "geoip" || carriedKey == "geosite";
            for (auto& [key, member] : value.items()) {
                const bool qualifies = isAlwaysInlined(key) || (key == "path" && (localObject || geoObject));
                if (qualifies && member.is_string() && !member.get_ref<const std::string&>().empty())
                    member = inlined(QString::fromStdString(member.get<std::string>()));
                else
                    walk(member, key);
            }
        }
    }

    std::vector<std::pair<QString, QByteArray>> takeResources() { return std::move(resources_); }

private:
    // Each file may use only what earlier ones left: with a limit of 100 bytes and 60 taken, the
    // next may have 40. A path met twice is read, counted and stored twice.
    std::string inlined(const QString& value) {
        const QString path = QDir::isAbsolutePath(value) ? value : QDir(directory_).filePath(value);
        QByteArray bytes = readRegularFile(path, limit_ - total_, kResourcesTooLarge);
        total_ += bytes.size();
        const QString name = vpnResourceName(static_cast<qsizetype>(resources_.size()), value);
        resources_.emplace_back(name, std::move(bytes));
        return QString(QStringLiteral("resources/") + name).toStdString();
    }

    QString directory_;
    qint64 limit_;
    qint64 total_ = 0;
    std::vector<std::pair<QString, QByteArray>> resources_;
};

} // namespace

// Index 0 with "certs/my key.pem" gives "0-my_key.pem". The index keeps names distinct when two
// files share a name or become equal after replacement. Going by code points turns a character
// outside the basic plane into one underscore, not two.
QString vpnResourceName(qsizetype index, const QString& pathValue) {
    const QString fileName = pathValue.mid(pathValue.lastIndexOf(u'/') + 1);
    QString name = QString::number(index) + u'-';
    for (const char32_t c : fileName.toUcs4()) {
        const bool kept = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') ||
                          c == U'.' || c == U'_' || c == U'-';
        name += kept ? QChar(static_cast<char16_t>(c)) : QChar(u'_');
    }
    return name;
}

VpnConfigSnapshot snapshotVpnConfigurationNow(const QString& configPath, const QString& directory, qint64 limitBytes) {
    const QByteArray text = readRegularFile(configPath, kConfigLimits.maxBytes,
                                            "the configuration " + configPath.toStdString() + " is too large");
    auto document = readJsonDocument(text, kConfigLimits);
    if (!document)
        throw VpnSnapshotError("cannot decode " + configPath.toStdString() + ": " + document.error().toStdString());

    Snapshotter snapshotter(directory, limitBytes);
    snapshotter.walk(*document, {});
    VpnConfigSnapshot snapshot;
    // dump() throws when a string is not valid UTF-8; the error is converted so that callers meet
    // it as a VpnSnapshotError.
    try {
        snapshot.configContent = QString::fromStdString(document->dump());
    } catch (const nlohmann::json::exception& error) {
        throw VpnSnapshotError(std::string("cannot encode the configuration: ") + error.what());
    }
    snapshot.resources = snapshotter.takeResources();
    return snapshot;
}

QCoro::Task<VpnConfigSnapshot> snapshotVpnConfiguration(QString configPath, QString directory) {
    // The worker owns its copies of both paths, because it may still be running after the caller
    // has timed out.
    auto work = [configPath = std::move(configPath), directory = std::move(directory)] {
        return snapshotVpnConfigurationNow(configPath, directory);
    };
    co_return co_await runOnWorker(std::move(work), std::chrono::minutes(2));
}
