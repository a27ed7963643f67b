#pragma once

#include <QByteArray>
#include <QList>
#include <QThread>
#include <QtGlobal>
#include <atomic>
#include <memory>
#include <mutex>

class QTcpServer;

namespace testsupport {

// A loopback HTTP server that answers the n-th connection with the n-th canned response, byte for byte as given
// (so tests can send malformed or hostile replies), then closes it. An empty response keeps the connection open
// and silent. It runs on its own thread, so a test may block in a call that makes the server's peer wait.
class RawHttpServer {
public:
    struct Tls {
        QByteArray certificatePem;
        QByteArray privateKeyPem; // an EC key
    };

    explicit RawHttpServer(QList<QByteArray> responses, const Tls* tls = nullptr);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    // From now on a CONNECT is answered "200 Connection established" and its connection kept, as by a proxy: the
    // request that comes through the tunnel gets the connection's canned response (the server plays the origin).
    void openTunnels() { tunnels_ = true; }

    quint16 port() const { return port_; }
    QString url(const QString& path = QStringLiteral("/")) const;
    // The request heads received so far, in order of arrival.
    QList<QByteArray> requests() const;

private:
    void accept();

    QList<QByteArray> responses_;
    QThread thread_;
    QObject* context_ = nullptr; // lives on thread_
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
    int served_ = 0;
    std::atomic<bool> tunnels_{false};
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
};

} // namespace testsupport
