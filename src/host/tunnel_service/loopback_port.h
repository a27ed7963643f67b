#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <sys/types.h>
#include <vector>

namespace host {

// Who may receive a connection to 127.0.0.1:port. The control secret goes only to a listener that belongs to the
// trusted user: while the service is down any local user could bind the port and wait for it.
enum class PortListener {
    none,    // nobody listens
    trusted, // every listener that would take the connection belongs to the trusted user
    foreign, // some listener belongs to someone else
};

// The owners (uids) of the listening sockets in one kernel table (/proc/net/tcp or /proc/net/tcp6 text) that
// would accept a connection to 127.0.0.1:port: bound to 127.0.0.1 or 0.0.0.0, or in the IPv6 table to :: or an
// IPv4-mapped 127.0.0.1 / 0.0.0.0. Lines that do not parse are skipped.
std::vector<uid_t> loopbackListenerOwners(QByteArrayView table, quint16 port, bool ipv6Table);

// The same for the running system, from both tables.
PortListener loopbackPortListener(quint16 port, uid_t trustedOwner);

// True when a TCP connection to 127.0.0.1:port is accepted within a second; the socket is closed at once and
// nothing is sent.
bool loopbackPortAccepts(quint16 port);

} // namespace host
