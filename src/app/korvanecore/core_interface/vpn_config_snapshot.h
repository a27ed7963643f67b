#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <stdexcept>
#include <utility>
#include <vector>

// A configuration made self-contained for a core that cannot read the client's files: every local file the core
// would open is replaced by "resources/<name>" and its bytes travel alongside.
struct VpnConfigSnapshot {
    QString configContent; // compact JSON, keys in the order they were read
    std::vector<std::pair<QString, QByteArray>> resources; // name → contents, in the order met

    bool operator==(const VpnConfigSnapshot&) const = default;
};

// The sum of the inlined files may be at most this many bytes.
inline constexpr qint64 kVpnSnapshotLimitBytes = 33554432;

class VpnSnapshotError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the configuration at `configPath` and inlines its local files (relative paths are resolved against
// `directory`). Throws VpnSnapshotError for an unreadable file, a document that is not JSON, or more than the
// limit. Runs on the calling thread; it reads files.
VpnConfigSnapshot snapshotVpnConfigurationNow(const QString& configPath, const QString& directory,
                                              qint64 limitBytes = kVpnSnapshotLimitBytes);

// The same on a worker thread.
QCoro::Task<VpnConfigSnapshot> snapshotVpnConfiguration(QString configPath, QString directory);

// The resource name of the `index`-th file met whose path value is `pathValue`.
QString vpnResourceName(qsizetype index, const QString& pathValue);
