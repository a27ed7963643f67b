/*
 * Serves scripted HTTP answers to local clients from the Qt event loop. Each accepted socket gets
 * a Connection that buffers input, cuts one request head out of it, asks the server's handler for
 * a response and writes that out in pieces as the socket drains. The busy_ flag keeps requests on
 * one connection in order: later input stays in the buffer until the current answer has been
 * queued in full.
 */
#include "fake_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace testsupport {

namespace {

// Limits how much may pile up without the blank line that ends a head; beyond it the connection is
// aborted.
constexpr qint64 maxHead = 64 * 1024;
constexpr qint64 chunkSize = 64 * 1024;
// pump() stops adding body data once this much is waiting in the socket. The check comes before a
// write of up to one chunk, so the queue stays below 256 + 64 = 320 KiB.
constexpr qint64 writeAhead = 256 * 1024;

QByteArray reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

std::optional<QByteArray> FakeHttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

int FakeHttpRequest::headerCount(QByteArrayView name) const {
    int count = 0;
    for (const auto& header : headers)
        count += header.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

// One client connection: reads requests one at a time and answers each before reading the next.
class FakeHttpServer::Connection : public QObject {
public:
    Connection(FakeHttpServer& server, QTcpSocket* socket)
        : QObject(&server)
        , server_(server)
        , socket_(socket) {
        // Makes the socket a child, so deleting the connection deletes its socket too.
        socket_->setParent(this);
        connect(socket_, &QTcpSocket::readyRead, this, &Connection::onReadable);
        connect(socket_, &QTcpSocket::bytesWritten, this, &Connection::pump);
        // Deferred, because the socket is still emitting this signal and would be destroyed along
        // with its parent.
        connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    void onReadable() {
        buffer_ += socket_->readAll();
        if (!busy_)
            nextRequest();
    }

    void nextRequest() {
        // The blank line may arrive in a later packet; until then the bytes stay buffered and the
        // next readyRead tries again.
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer_.size() > maxHead)
                socket_->abort();
            return;
        }
        // Splitting at the line feed leaves a carriage return on each line, which the trimmed()
        // calls below remove.
        const QList<QByteArray> lines = buffer_.left(end).split('\n');
        buffer_.remove(0, end + 4);
        FakeHttpRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Only the first colon separates, so "Host: localhost:80" gives the value
            // "localhost:80". A line with no colon, or nothing before it, is skipped.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.emplaceBack(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
        }
        const qint64 bodyLength = request.header("content-length").value_or("0").toLongLong();
        buffer_.remove(0, std::min<qint64>(bodyLength, buffer_.size()));
        closeAfter_ = request.header("connection").value_or(QByteArray()).toLower() == "close";
        // Recorded before the handler runs, so a handler that looks at requests() finds the
        // current one last.
        server_.requests_.append(request);
        response_ = server_.handler_ ? server_.handler_(request) : FakeHttpResponse{};
        busy_ = true;
        // busy_ stays true from here on, so further requests on this connection are buffered but
        // neither recorded nor answered.
        if (response_.neverAnswer)
            return;
        // The timer is bound to this connection and does not fire once it is deleted.
        if (response_.delayMs > 0)
            QTimer::singleShot(response_.delayMs, this, &Connection::answer);
        else
            answer();
    }

    void answer() {
        // A streamed size takes precedence over body. The announced length is the full size even
        // when closeAfterBodyBytes will cut the answer short.
        remaining_ = response_.streamedBodySize.value_or(response_.body.size());
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response_.status) + ' ' + reasonOf(response_.status) +
                          "\r\nContent-Length: " + QByteArray::number(remaining_) + "\r\n";
        for (const auto& [name, value] : response_.headers)
            head += name + ": " + value + "\r\n";
        if (closeAfter_)
            head += "Connection: close\r\n";
        socket_->write(head + "\r\n");
        sent_ = 0;
        pump();
    }

    // Writes the body as the client takes it.
    void pump() {
        // Also called whenever the socket has written bytes, including those of an earlier answer.
        // A remaining_ of -1 means no body is in progress, which holds during a delay; 0 is an
        // empty body that still has to be finished below.
        if (!busy_ || response_.neverAnswer || remaining_ < 0)
            return;
        while (remaining_ > 0 && socket_->bytesToWrite() < writeAhead) {
            qint64 size = std::min(remaining_, chunkSize);
            // With a limit of 100000 and a larger body, the first piece is 65536 bytes and the
            // second 34464; the next size is 0 and ends the loop.
            if (response_.closeAfterBodyBytes)
                size = std::min(size, *response_.closeAfterBodyBytes - sent_);
            if (size <= 0)
                break;
            if (response_.streamedBodySize) {
                // Filled once and reused for each piece, so a large streamed body needs no more
                // memory than a small one.
                if (chunk_.size() != chunkSize)
                    chunk_ = QByteArray(chunkSize, 'q');
                socket_->write(chunk_.constData(), size);
            } else {
                socket_->write(response_.body.mid(sent_, size));
            }
            sent_ += size;
            remaining_ -= size;
        }
        // Needs bytes left over: a limit equal to or above the body size gives a complete, normal
        // answer.
        if (response_.closeAfterBodyBytes && sent_ >= *response_.closeAfterBodyBytes && remaining_ > 0) {
            remaining_ = -1;
            socket_->flush();
            // Closes only after the queued bytes are written, so the client does receive the part
            // before the cut.
            socket_->disconnectFromHost();
            return;
        }
        // The queue is full; the next bytesWritten signal continues from here.
        if (remaining_ > 0)
            return;
        remaining_ = -1;
        busy_ = false;
        if (closeAfter_) {
            socket_->disconnectFromHost();
            return;
        }
        // A request that arrived while answering.
        QTimer::singleShot(0, this, [this] {
            // Checked again because new input may have started the next request before this timer
            // fired.
            if (!busy_)
                nextRequest();
        });
    }

    FakeHttpServer& server_;
    QTcpSocket* socket_;
    QByteArray buffer_;
    QByteArray chunk_;
    FakeHttpResponse response_;
    bool busy_ = false;
    bool closeAfter_ = false;
    qint64 remaining_ = -1;
    qint64 sent_ = 0;
};

FakeHttpServer::FakeHttpServer(Handler handler)
    : handler_(std::move(handler)) {
    // Port 0 lets the system pick a free one. It is kept in port_, so url() still gives the same
    // address after close().
    server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
    port_ = server_.serverPort();
    connect(&server_, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
}

FakeHttpServer::~FakeHttpServer() {
    // Connections hold a reference to this object, so they are deleted here, while its members
    // still exist, and not later by the QObject destructor.
    close();
}

QString FakeHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(port_) + path;
}

void FakeHttpServer::onConnection() {
    // One signal can stand for several waiting clients, so the queue is emptied each time.
    while (QTcpSocket* socket = server_.nextPendingConnection())
        new Connection(*this, socket);
}

void FakeHttpServer::close() {
    server_.close();
    const auto connections = findChildren<Connection*>(Qt::FindDirectChildrenOnly);
    for (Connection* connection : connections)
        delete connection;
}

quint16 FakeHttpServer::unusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

FakeHttpServer::Handler proxyStubHandler(std::optional<std::pair<QString, QString>> credentials) {
    return [credentials](const FakeHttpRequest& request) {
        FakeHttpResponse response;
        if (credentials) {
            // For the pair "u" and "p" this is "Basic " followed by the Base64 of "u:p", "dTpw".
            const QByteArray expected =
                "Basic " + (credentials->first + u':' + credentials->second).toUtf8().toBase64();
            // A missing header is an empty optional, which never equals the expected value, so it
            // gets the 407 as well.
            if (request.header("proxy-authorization") != expected) {
                response.status = 407;
                response.headers.emplaceBack("Proxy-Authenticate", "Basic realm=\"local\"");
                return response;
            }
        }
        response.headers.emplaceBack("x-via-proxy", "1");
        response.body = "via proxy";
        return response;
    };
}

} // namespace testsupport
