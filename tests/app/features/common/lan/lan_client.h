#pragma once

#include "wait.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

namespace testsupport {

// What a loopback client got back before the server closed the connection.
struct LanReply {
    QByteArray raw;
    bool closed = false;

    int status() const {
        const QList<QByteArray> first = raw.left(raw.indexOf("\r\n")).split(' ');
        return first.size() >= 2 ? first[1].toInt() : 0;
    }
    QByteArray head() const { return raw.left(raw.indexOf("\r\n\r\n")); }
    QByteArray body() const {
        const qsizetype end = raw.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : raw.mid(end + 4);
    }
    std::optional<QByteArray> header(const QByteArray& name) const {
        for (const QByteArray& line : head().split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return std::nullopt;
    }
};

// Sends raw bytes to a server on the loopback address and waits (bounded) for the server to close.
inline LanReply exchange(quint16 port, const QByteArray& request, int timeoutMs = 30000,
                         const QHostAddress& from = QHostAddress()) {
    QTcpSocket socket;
    if (!from.isNull())
        socket.bind(from);
    LanReply reply;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply.raw += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    bool refused = false;
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { refused = socket.state() != QAbstractSocket::ConnectedState; });
    if (!waitUntil([&] { return refused || socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs) || refused)
        return reply;
    socket.write(request);
    reply.closed = waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    reply.raw += socket.readAll();
    return reply;
}

} // namespace testsupport
