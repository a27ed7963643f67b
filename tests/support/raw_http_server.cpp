/*
 * Each accepted connection takes the next index, gathers its request head across reads, records it
 * and gets the response stored under that index. Sockets and the listener live on the server's own
 * thread, while the test calls url() and requests() from its own; the mutex guards only the
 * recorded heads, and the port is fixed before the constructor returns.
 */
#include "raw_http_server.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

RawHttpServer::RawHttpServer(QList<QByteArray> responses, const Tls* tls)
    : responses_(std::move(responses)) {
    thread_.setObjectName(QStringLiteral("RawHttpServer"));
    thread_.start();
    context_ = new QObject;
    context_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        context_,
        [this, tls] {
            // The pointer is used only inside this blocking call, so the caller's Tls need not
            // live longer than the constructor call.
            if (tls) {
                auto* secure = new QSslServer(context_);
                auto configuration = QSslConfiguration::defaultConfiguration();
                configuration.setLocalCertificate(QSslCertificate(tls->certificatePem, QSsl::Pem));
                configuration.setPrivateKey(QSslKey(tls->privateKeyPem, QSsl::Ec, QSsl::Pem));
                // The client is not asked for a certificate of its own.
                configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
                secure->setSslConfiguration(configuration);
                server_ = secure;
            } else {
                server_ = new QTcpServer(context_);
            }
            // Not newConnection: a TLS connection is pending only once its handshake is done.
            QObject::connect(server_, &QTcpServer::pendingConnectionAvailable, context_, [this] { accept(); });
            server_->listen(QHostAddress::LocalHost);
            port_ = server_->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

RawHttpServer::~RawHttpServer() {
    // Deletes the listener and its sockets on the thread they live on, while its event loop still
    // runs.
    QMetaObject::invokeMethod(context_, [this] { delete context_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait(5000);
}

QString RawHttpServer::url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(qobject_cast<QSslServer*>(server_) ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port_)
        .arg(path);
}

QList<QByteArray> RawHttpServer::requests() const {
    // The list grows on the server's thread, so the copy is made under the lock.
    const std::lock_guard lock(mutex_);
    return requests_;
}

void RawHttpServer::accept() {
    while (auto* socket = server_->nextPendingConnection()) {
        // The index follows the order of accepting, not of the requests' arrival. With two
        // responses, a third connection is aborted unread.
        const int index = served_++;
        if (index >= responses_.size()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Shared with the handler below, so a head split over several reads is joined; it is freed
        // with the connection.
        auto head = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, index] {
            if (head->contains("\r\n\r\n"))
                return; // answered already; whatever follows is ignored
            head->append(socket->readAll());
            const auto end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            {
                const std::lock_guard lock(mutex_);
                // Keeps the blank line and drops any body: for "GET / HTTP/1.1" without headers,
                // end is 14 and 18 bytes are stored.
                requests_.append(head->left(end + 4));
            }
            if (tunnels_ && head->startsWith("CONNECT ")) {
                // Without this cut the check at the top would take the tunnelled request for one
                // already answered. Both heads are recorded, but the connection uses one response.
                head->remove(0, end + 4);
                socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
                return; // the tunnelled request follows
            }
            const auto& response = responses_.at(index);
            if (response.isEmpty())
                return; // silent: the client has to give up on its own
            socket->write(response);
            // Closes only after the queued response has been written.
            socket->disconnectFromHost();
        });
    }
}

} // namespace testsupport
