#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QIODevice>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QTcpServer;
class QTcpSocket;

using LanHttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// One request as far as its head: method, target split at "?", headers with lower-case names, and the peer.
struct LanHttpRequest {
    QByteArray method;
    QByteArray path;
    QByteArray query;
    bool hasQuery = false;
    LanHttpHeaders headers;
    QHostAddress peer;

    // The value of the one header of that (lower-case) name; none when absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // Whether the query holds the key (with or without a value).
    bool queryHasKey(QByteArrayView key) const;
};

// An answer. The body is either the bytes or a device read in pieces while the peer takes them; a HEAD request gets
// the headers only. onDelivered runs once the whole body has been handed to the network.
struct LanHttpResponse {
    int status = 200;
    QByteArray reason = "OK";
    LanHttpHeaders headers;
    QByteArray body;
    std::shared_ptr<QIODevice> stream;
    qint64 streamLength = 0;
    std::function<void()> onDelivered;

    void set(const QByteArray& name, const QByteArray& value);
};

// After the head: read the body, at most `limit` bytes (declared or streamed); more gets `tooLarge`. A body not
// complete `deadline` after the head gets 408 (zero: only the connection's own limits hold).
struct ReadBody {
    qint64 limit = 0;
    LanHttpResponse tooLarge;
    std::chrono::milliseconds deadline{0};
};
using HeadDecision = std::variant<LanHttpResponse, ReadBody>;

struct LanHttpLimits {
    qsizetype maxHead = 16 * 1024;
    int maxHeaderLines = 64;
    std::chrono::milliseconds idle{30'000};
    int maxConnections = 256;
    int maxPerPeer = 16;
    // A peer that has not sent a complete head by then is dropped; at a connection cap such peers give way first.
    std::chrono::milliseconds headDeadline{5'000};
};

// A small HTTP/1.1 server for peers on the local network: one request per connection, answered and closed. It
// refuses what could exhaust it: heads over 16 KiB or 64 lines, bodies over the handler's limit (declared, chunked
// or plain), a request not complete 30 s after the connection opened, an answer that stalls for 30 s, more than
// 256 connections or 16 from one address (at a cap, a connection that has sent no complete head gives way, and
// such a connection lasts 5 s at most), a body past the handler's deadline. Handlers run on the thread of the server
// (the GUI thread).
class LanHttpServer final : public QObject {
    Q_OBJECT

public:
    using Limits = LanHttpLimits;
    using HeadHandler = std::function<HeadDecision(const LanHttpRequest&)>;
    using BodyHandler = std::function<LanHttpResponse(const LanHttpRequest&, const QByteArray& body)>;

    LanHttpServer(HeadHandler onHead, BodyHandler onBody, Limits limits = {}, QObject* parent = nullptr);
    ~LanHttpServer() override;

    // Listens on the address; port 0 lets the system pick one.
    bool listen(const QHostAddress& address, quint16 port = 0);
    QHostAddress address() const;
    quint16 port() const;
    QString errorString() const;
    // Stops listening and drops every open connection at once.
    void close();
    int openConnections() const;

    // The address a connection is judged by; the socket's peer unless a test says otherwise.
    void setPeerAddressOf(std::function<QHostAddress(const QTcpSocket&)> peerOf);
    // Shorter time limits for tests.
    void setIdleLimit(std::chrono::milliseconds idle);
    // Shortens the head deadline in tests.
    void setHeadDeadline(std::chrono::milliseconds deadline);

    class Connection;

private:
    void accept();
    // Room for one more connection from that peer, made by dropping a connection that has sent no head yet when a
    // cap is reached; false when every connection at the cap is past its head.
    bool makeRoom(const QString& key);
    void forget(Connection* connection);

    HeadHandler onHead_;
    BodyHandler onBody_;
    Limits limits_;
    QTcpServer* server_;
    std::function<QHostAddress(const QTcpSocket&)> peerOf_;
    std::vector<Connection*> connections_;
    QHash<QString, int> perPeer_;
};

// The plain-text answer of both LAN servers.
LanHttpResponse plainResponse(int status, QByteArray reason, const QByteArray& text);
