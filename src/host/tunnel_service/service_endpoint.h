#pragma once

#include <QString>

#include <sys/types.h>

namespace host {

// Where the privileged tunnel service lives: its root-owned data folder (with "control.secret" and "build.id"),
// its loopback control port, and whose it must be. Tests point it at a folder and port of their own.
struct ServiceEndpoint {
    QString dataDir = QStringLiteral("/var/lib/korvane/AdminBgService/data");
    quint16 port = 18020;
    // The only user whose listening socket may receive the control secret.
    uid_t trustedOwner = 0;

    QString secretFile() const { return dataDir + QStringLiteral("/control.secret"); }
    QString buildIdFile() const { return dataDir + QStringLiteral("/build.id"); }
};

// The shortest control secret the service accepts.
inline constexpr qsizetype kMinimumSecretLength = 32;

} // namespace host
