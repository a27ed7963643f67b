/*
 * Finds out who would receive a connection to a loopback port by reading the kernel's TCP socket
 * tables as text. Each table is split into lines, and a line yields its owner's uid only if its
 * state, port and address all match. The owners from the IPv4 and IPv6 tables are then joined and
 * judged together against the one trusted uid. A separate check makes a real connection instead,
 * which tells whether something answers but not whose it is.
 */
#include "tunnel_service/loopback_port.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <array>
#include <optional>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace host {

namespace {

constexpr QByteArrayView kListenState = "0A";
constexpr qint64 kMaxTableBytes = 64 * 1024 * 1024;

// The length check demands a whole 8-digit word, since the conversion alone would also take
// shorter numbers.
std::optional<quint32> hexWord(QByteArrayView text) {
    bool ok = false;
    const quint32 value = QByteArray(text.data(), text.size()).toUInt(&ok, 16);
    return ok && text.size() == 8 ? std::optional(value) : std::nullopt;
}

// The kernel prints each 32-bit word of the address as it lies in memory, read as a host-order number.
bool acceptsLoopbackIpv4(QByteArrayView hex) {
    const auto word = hexWord(hex);
    return word && (*word == htonl(INADDR_LOOPBACK) || *word == htonl(INADDR_ANY));
}

bool acceptsLoopbackIpv6(QByteArrayView hex) {
    if (hex.size() != 32)
        return false;
    std::array<quint32, 4> words{};
    for (int i = 0; i < 4; ++i) {
        const auto word = hexWord(hex.sliced(i * 8, 8));
        if (!word)
            return false;
        words[static_cast<std::size_t>(i)] = *word;
    }
    if (words[0] != 0 || words[1] != 0)
        return false;
    if (words[2] == 0 && words[3] == 0)
        return true; // ::, which takes IPv4 connections unless the socket is IPv6-only
    return words[2] == htonl(0x0000FFFF) &&
           (words[3] == htonl(INADDR_LOOPBACK) || words[3] == htonl(INADDR_ANY));
}

// A table that cannot be opened comes back empty and so adds no owners.
QByteArray readTable(const char* path) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kMaxTableBytes); // /proc files report no size; read in one bounded go
}

} // namespace

std::vector<uid_t> loopbackListenerOwners(QByteArrayView table, quint16 port, bool ipv6Table) {
    std::vector<uid_t> owners;
    const QList<QByteArray> lines = QByteArray(table.data(), table.size()).split('\n');
    for (const QByteArray& line : lines) {
        // Runs of padding spaces are collapsed first, so that the field positions hold. The
        // heading line drops out because its fourth field is not the listen state.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid ...
        if (fields.size() < 8 || fields[3] != kListenState)
            continue;
        const qsizetype colon = fields[1].indexOf(':');
        if (colon < 0)
            continue;
        bool portOk = false;
        // Unlike the address, the port is printed as a plain hexadecimal number, so no byte swap
        // is needed: 18020 appears as 4664.
        const uint localPort = fields[1].mid(colon + 1).toUInt(&portOk, 16);
        if (!portOk || localPort != port)
            continue;
        const QByteArrayView address(fields[1].constData(), colon);
        if (!(ipv6Table ? acceptsLoopbackIpv6(address) : acceptsLoopbackIpv4(address)))
            continue;
        bool uidOk = false;
        const uint uid = fields[7].toUInt(&uidOk);
        if (uidOk)
            owners.push_back(static_cast<uid_t>(uid));
    }
    return owners;
}

PortListener loopbackPortListener(quint16 port, uid_t trustedOwner) {
    std::vector<uid_t> owners = loopbackListenerOwners(readTable("/proc/net/tcp"), port, false);
    const std::vector<uid_t> owners6 = loopbackListenerOwners(readTable("/proc/net/tcp6"), port, true);
    owners.insert(owners.end(), owners6.begin(), owners6.end());
    if (owners.empty())
        return PortListener::none;
    // One owner other than the trusted one is enough for foreign, even beside a trusted listener,
    // because the tables do not say which socket would get the connection.
    const bool allTrusted = std::ranges::all_of(owners, [&](uid_t owner) { return owner == trustedOwner; });
    return allTrusted ? PortListener::trusted : PortListener::foreign;
}

bool loopbackPortAccepts(quint16 port) {
    // Non-blocking, so that connect returns at once and the poll below sets the longest wait.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!accepted && errno == EINPROGRESS) {
        pollfd waiting{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // A refused connection also wakes the poll, so SO_ERROR must be read to tell success from
        // failure. No event within 1000 ms counts as not accepted.
        accepted = ::poll(&waiting, 1, 1000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
                   error == 0;
    }
    ::close(fd);
    return accepted;
}

} // namespace host
