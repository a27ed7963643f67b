/*
 * Plays one script to each connection from a thread with its own event loop, so a client may block
 * the test's thread meanwhile. The constructor sets up the listener on that thread and returns
 * once the port is known. Each accepted socket gets a reply object that waits for the request
 * head, writes the scripted head and then sends filler bytes, either as fast as the socket drains
 * or one per timer tick. The replies read the server's script and add to its shared byte counter.
 */
#include "hostile_http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace testsupport {

namespace {

constexpr qint64 scriptChunkSize = 64 * 1024;
// Bounds what waits in a socket's buffer, so an endless script cannot fill memory when the client
// reads slowly. A chunk is added only below this mark, so the buffer stays under 320 KiB.
constexpr qint64 scriptWriteAhead = 256 * 1024;

// One answered connection: waits for the request head, then writes the script.
class ScriptedReply final : public QObject {
public:
    // The socket is the parent, so the reply dies with it. The script and the counter are
    // references into the server, which must outlive its connections.
    ScriptedReply(QTcpSocket* socket, const HostileHttpServer::Script& script, std::atomic<qint64>& sent)
        : QObject(socket)
        , socket_(socket)
        , script_(script)
        , sent_(sent)
        , chunk_(scriptChunkSize, 'q') {
        connect(socket, &QTcpSocket::readyRead, this, &ScriptedReply::onReadable);
        // Each drained write tops the buffer up again; this is what keeps a long stream going
        // after the first pump.
        connect(socket, &QTcpSocket::bytesWritten, this, &ScriptedReply::pump);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        drip_.setInterval(script.dripMs);
        connect(&drip_, &QTimer::timeout, this, &ScriptedReply::dripOne);
    }

private:
    void onReadable() {
        if (started_) {
            // Later input is read and dropped, so it neither piles up nor starts a second answer.
            socket_->readAll();
            return;
        }
        request_ += socket_->readAll();
        if (!request_.contains("\r\n\r\n"))
            return;
        started_ = true;
        socket_->write(script_.head);
        if (script_.dripMs > 0)
            drip_.start();
        else
            pump();
    }

    // A negative streamBytes never ends; 0 is done at once, so only the head is sent.
    bool endless() const { return script_.streamBytes < 0; }
    bool done() const { return !endless() && written_ >= script_.streamBytes; }

    void pump() {
        if (!started_ || script_.dripMs > 0 || finished_)
            return;
        while (!done() && socket_->bytesToWrite() < scriptWriteAhead) {
            // The last chunk is cut to fit: 100000 bytes go out as 65536 and then 34464.
            const qint64 size = endless() ? scriptChunkSize : std::min(scriptChunkSize, script_.streamBytes - written_);
            socket_->write(chunk_.constData(), size);
            written_ += size;
            sent_ += size;
        }
        if (done())
            finish();
    }

    void dripOne() {
        // Checked before writing, so the end comes one tick after the last byte: with streamBytes
        // 3, ticks one to three write and the fourth finishes.
        if (done()) {
            drip_.stop();
            finish();
            return;
        }
        socket_->write("q", 1);
        ++written_;
        ++sent_;
    }

    void finish() {
        if (finished_)
            return;
        finished_ = true;
        // Bytes still queued are sent before the socket closes. Without closeAtEnd the connection
        // stays open until the client leaves.
        if (script_.closeAtEnd)
            socket_->disconnectFromHost();
    }

    QTcpSocket* socket_;
    const HostileHttpServer::Script& script_;
    std::atomic<qint64>& sent_;
    const QByteArray chunk_;
    QByteArray request_;
    QTimer drip_;
    bool started_ = false;
    bool finished_ = false;
    qint64 written_ = 0;
};

} // namespace

HostileHttpServer::HostileHttpServer(Script script)
    : script_(std::move(script)) {
    thread_.setObjectName(QStringLiteral("HostileHttpServer"));
    thread_.start();
    context_ = new QObject;
    context_->moveToThread(&thread_);
    // Blocks until the listener exists, so port_ is set when the constructor returns. The server
    // is created inside the call because a child must live in its parent's thread.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            server_ = new QTcpServer(context_);
            QObject::connect(server_, &QTcpServer::newConnection, context_, [this] { accept(); });
            server_->listen(QHostAddress::LocalHost);
            port_ = server_->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

HostileHttpServer::~HostileHttpServer() {
    // Sockets and timers have to be destroyed on their own thread, and this needs its event loop,
    // so it comes before quit().
    QMetaObject::invokeMethod(context_, [this] { delete context_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait(5000);
}

QString HostileHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void HostileHttpServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        ++connections_;
        new ScriptedReply(socket, script_, sent_);
    }
}

} // namespace testsupport
