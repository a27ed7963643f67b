/*
 * Serves HTTP/1.x over a QTcpServer with one request per connection, bounding the time, the memory
 * and the number of connections a peer can use. An accepted socket goes into a Connection, a state
 * machine that buffers bytes, parses the head, asks the head handler whether to answer at once or
 * read a body, and passes the finished body to the body handler. Both paths end in one answer,
 * written out before the socket closes. The server and its connections share the limits, the
 * handlers, the connection list and the per-peer counts. A connection leaves that list through
 * forget(), which also schedules its deletion, while close() empties the list and deletes the
 * connections directly.
 */
#include "features/common/lan/lan_http_server.h"

#include "core/utils/hex_digit.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

constexpr qint64 socketBuffer = 64 * 1024;
constexpr qint64 streamPiece = 64 * 1024;
constexpr qsizetype maxChunkLine = 1024;

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Tab is let through because HTTP allows it inside header values. The cast to unsigned keeps bytes
// from 0x80 up, negative where char is signed, from counting as below 0x20.
bool hasControl(QByteArrayView text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

// The head (without its closing blank line) as a request; none when it is not a well-formed HTTP/1.x head.
std::optional<LanHttpRequest> parseHead(QByteArrayView head, int maxLines) {
    const QList<QByteArrayView> lines = [&] {
        QList<QByteArrayView> out;
        qsizetype from = 0;
        // The comparison includes the end, so a head that ends in a line break yields a last empty
        // line, which the colon check below then refuses. An empty head yields one empty line and
        // fails as a request line.
        while (from <= head.size()) {
            const qsizetype end = head.indexOf(QByteArrayView("\r\n"), from);
            out.append(head.sliced(from, (end < 0 ? head.size() : end) - from));
            if (end < 0)
                break;
            from = end + 2;
        }
        return out;
    }();
    if (lines.isEmpty() || lines.size() > maxLines + 1)
        return std::nullopt;
    // Splitting at each single blank means a doubled blank gives an empty fourth part and is
    // refused, so exactly method, target and version remain.
    const QList<QByteArray> parts = lines.front().toByteArray().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() || hasControl(parts[1]) ||
        (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
        return std::nullopt;
    LanHttpRequest request;
    request.method = parts[0];
    // "/a?b=1" gives path "/a" and query "b=1". "/a?" gives an empty query with hasQuery set,
    // which tells it apart from "/a". Nothing is percent-decoded here.
    const qsizetype mark = parts[1].indexOf('?');
    request.path = mark < 0 ? parts[1] : parts[1].left(mark);
    request.hasQuery = mark >= 0;
    if (mark >= 0)
        request.query = parts[1].mid(mark + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // Folded lines and names with blanks are refused, as everything a peer could use to disagree on the head.
        if (colon <= 0 || !isToken(line.first(colon)))
            return std::nullopt;
        const QByteArray value = line.sliced(colon + 1).toByteArray().trimmed();
        // Lines are split at CR LF pairs only, so a lone CR or LF inside a value survives until
        // here and is caught as a control character.
        if (hasControl(value))
            return std::nullopt;
        // Names are stored in lower case, which the lookups rely on. Repeated headers stay as
        // separate entries in the order they came, so that they can be counted later.
        request.headers.emplace_back(line.first(colon).toByteArray().toLower(), value);
    }
    return request;
}

} // namespace

// Compares exactly against the lower-case names from parseHead, so the name must be passed in
// lower case. The first match wins, and a header with an empty value still differs from one that
// is absent.
std::optional<QByteArray> LanHttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (key == name)
            return value;
    return std::nullopt;
}

// Matches the raw key without percent-decoding, and a key needs no value: for "a=1&b" both "a" and
// "b" are found.
bool LanHttpRequest::queryHasKey(QByteArrayView key) const {
    if (!hasQuery)
        return false;
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if ((equals < 0 ? pair : pair.left(equals)) == key)
            return true;
    }
    return false;
}

// Replaces the first header whose name matches in any letter case and keeps its place and
// spelling, so setting a name again does not add a second line for it.
void LanHttpResponse::set(const QByteArray& name, const QByteArray& value) {
    for (auto& [key, old] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            old = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

LanHttpResponse plainResponse(int status, QByteArray reason, const QByteArray& text) {
    LanHttpResponse response;
    response.status = status;
    response.reason = std::move(reason);
    response.set("content-type", "text/plain; charset=utf-8");
    response.body = text;
    return response;
}

// One connection: reads one request within the limits, hands it to the handlers, writes the answer and closes.
class LanHttpServer::Connection final : public QObject {
public:
    Connection(LanHttpServer& server, QTcpSocket* socket, QHostAddress peer)
        : server_(server)
        , socket_(socket)
        , peer_(std::move(peer))
        , timer_(new QTimer(this)) {
        // The server created the socket as its own child. Reparenting makes it live and die with
        // this connection.
        socket_->setParent(this);
        // Caps what Qt buffers ahead of read(), so a fast sender is slowed by the transport
        // instead of filling memory.
        socket_->setReadBufferSize(socketBuffer);
        timer_->setSingleShot(true);
        connect(timer_, &QTimer::timeout, this, [this] { drop(); });
        // Arriving bytes do not restart this timer; only answer() and wrote() do. The whole
        // request therefore has to arrive within one idle period, counted from the moment the
        // connection was accepted.
        timer_->start(server_.limits_.idle);
        // Slow peers that never finish their head would otherwise hold every slot for the whole idle limit.
        auto* headTimer = new QTimer(this);
        headTimer->setSingleShot(true);
        connect(headTimer, &QTimer::timeout, this, [this] {
            if (state_ == State::head)
                drop();
        });
        headTimer->start(server_.limits_.headDeadline);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { wrote(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { drop(); });
        // An error while the answer is being written is left to the disconnected signal and the
        // idle timer, both of which call drop().
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
            if (state_ != State::writing)
                drop();
        });
    }

    // Bytes may have arrived before readyRead was connected and would raise no new signal, so they
    // are read once by hand. The server calls this only after listing the connection, because a
    // drop or an answer in here may already need forget() to find it.
    void start() { read(); }

    const QHostAddress& peer() const { return peer_; }
    // Still waiting for the request's head: the first to give way at a cap.
    bool awaitingHead() const { return state_ == State::head; }

    // Ends the connection at once; the server forgets it.
    void drop() {
        if (state_ == State::done)
            return;
        // Set before abort(), which can emit disconnected at once and enter drop() again; the
        // check above then returns.
        state_ = State::done;
        timer_->stop();
        socket_->abort();
        server_.forget(this);
    }

private:
    enum class State { head, fixedBody, chunkSize, chunkData, chunkEnd, trailers, writing, done };

    bool reading() const { return state_ != State::writing && state_ != State::done; }

    // Alternates between taking bytes from the socket and letting step() consume them, until the
    // socket is empty or an answer has begun. The bound is worked out anew each turn because
    // step() may have moved on to another state.
    void read() {
        while (reading()) {
            // The head, a chunk's size line and the trailers are held whole, so they are bounded; body bytes are
            // consumed as they come.
            const bool bounded = state_ == State::head || state_ == State::chunkSize || state_ == State::trailers;
            // The extra 4 is the CR LF CR LF that closes the head, so a head of exactly maxHead
            // bytes still fits together with its ending.
            const qint64 room = bounded ? server_.limits_.maxHead + 4 - buffer_.size() : socketBuffer;
            if (room > 0) {
                const qint64 available = socket_->bytesAvailable();
                if (available <= 0)
                    return;
                buffer_.append(socket_->read(std::min(room, available)));
            }
            const auto before = std::pair(state_, buffer_.size());
            step();
            // With no room nothing was read in this turn, so a step that changes neither the state
            // nor the buffer would repeat forever. Dropping the connection ends the loop.
            if (room <= 0 && reading() && std::pair(state_, buffer_.size()) == before) {
                drop();
                return;
            }
        }
    }

    // Consumes what the buffer holds; false when more input is needed.
    bool step() {
        try {
            for (;;) {
                switch (state_) {
                case State::head:
                    if (!takeHead())
                        return false;
                    break;
                case State::fixedBody: {
                    // Here expected_ is the length of the whole body, so what is wanted is the
                    // difference. A length of 0 is complete at once, which is how a request
                    // without a body reaches the body handler, with an empty one.
                    const qint64 want = expected_ - body_.size();
                    // Bytes past the declared length are not part of this request, and there is no next one.
                    body_.append(buffer_.left(want));
                    buffer_.clear();
                    if (body_.size() < expected_)
                        return false;
                    // If the handler throws, answer() has not been entered yet and the state is
                    // still a reading one, so the catch below can send its 400.
                    answer(server_.onBody_(request_, body_));
                    return false;
                }
                case State::chunkSize: {
                    const qsizetype end = buffer_.indexOf("\r\n");
                    if (end < 0) {
                        if (buffer_.size() > maxChunkLine)
                            answer(plainResponse(400, "Bad request", "Bad request"));
                        return false;
                    }
                    QByteArray line = buffer_.left(end);
                    buffer_.remove(0, end + 2);
                    // Chunk extensions are cut off and ignored: "1a;name=x" becomes "1a", a chunk
                    // of 26 bytes.
                    if (const qsizetype semicolon = line.indexOf(';'); semicolon >= 0)
                        line.truncate(semicolon);
                    line = line.trimmed();
                    // Plain hex digits only: "+5" and "0x3" read as numbers to a lenient reader.
                    const bool plainHex = std::all_of(line.begin(), line.end(), [](char c) { return hexDigitValue(c) >= 0; });
                    bool ok = false;
                    // At most 8 hex digits means at most 0xffffffff, which fits a qint64 with
                    // ample room, so adding the size to the body length below cannot overflow.
                    const qint64 size = plainHex && line.size() <= 8 ? line.toLongLong(&ok, 16) : -1;
                    if (!ok || size < 0 || line.isEmpty()) {
                        answer(plainResponse(400, "Bad request", "Bad request"));
                        return false;
                    }
                    if (size == 0) {
                        state_ = State::trailers;
                        break;
                    }
                    // Checked on the announced size, before any of the chunk is stored. With a
                    // limit of 100 and 90 bytes held, a chunk of "a" (10) is accepted and one of
                    // "b" (11) gets the too-large answer.
                    if (body_.size() + size > limit_) {
                        answer(std::move(tooLarge_));
                        return false;
                    }
                    expected_ = size;
                    state_ = State::chunkData;
                    break;
                }
                case State::chunkData: {
                    // A chunk may be spread over several reads. Here expected_ counts down what is
                    // still missing, and bytes beyond the chunk stay in the buffer for the next
                    // states.
                    const qsizetype take = std::min<qsizetype>(expected_, buffer_.size());
                    body_.append(buffer_.left(take));
                    buffer_.remove(0, take);
                    expected_ -= take;
                    if (expected_ > 0)
                        return false;
                    state_ = State::chunkEnd;
                    break;
                }
                // The CR LF after a chunk's data is not part of its size. Both bytes are awaited
                // before judging, since they may arrive in separate reads.
                case State::chunkEnd:
                    if (buffer_.size() < 2)
                        return false;
                    if (!buffer_.startsWith("\r\n")) {
                        answer(plainResponse(400, "Bad request", "Bad request"));
                        return false;
                    }
                    buffer_.remove(0, 2);
                    state_ = State::chunkSize;
                    break;
                case State::trailers: {
                    const qsizetype end = buffer_.indexOf("\r\n");
                    if (end < 0) {
                        if (buffer_.size() > server_.limits_.maxHead)
                            answer(plainResponse(431, "Request header fields too large", "Too large"));
                        return false;
                    }
                    buffer_.remove(0, end + 2);
                    // An empty line ends the trailers and with them the request. Trailer lines
                    // before it are discarded and do not join the request's headers.
                    if (end == 0) {
                        answer(server_.onBody_(request_, body_));
                        return false;
                    }
                    break;
                }
                case State::writing:
                case State::done:
                    return false;
                }
            }
        } catch (...) {
            // Nothing of the handling escapes; the peer learns only that the request failed.
            if (state_ != State::writing && state_ != State::done)
                answer(plainResponse(400, "Bad request", "Bad request"));
            return false;
        }
    }

    // Parses the head once it is complete; false when more input is needed or an answer was given.
    bool takeHead() {
        // Searches the whole buffer again on each call, so an ending split across two reads is
        // still found. The size bound on the buffer keeps this cheap.
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer_.size() > server_.limits_.maxHead)
                answer(plainResponse(431, "Request header fields too large", "Too large"));
            return false;
        }
        if (end > server_.limits_.maxHead) {
            answer(plainResponse(431, "Request header fields too large", "Too large"));
            return false;
        }
        // Too many header lines is a head too large, as the limits say, not a malformed one.
        if (QByteArrayView(buffer_).first(end).count("\r\n") > server_.limits_.maxHeaderLines) {
            answer(plainResponse(431, "Request header fields too large", "Too large"));
            return false;
        }
        auto parsed = parseHead(QByteArrayView(buffer_).first(end), server_.limits_.maxHeaderLines);
        // Takes the head and its 4 closing bytes only. Body bytes that came in the same read stay
        // in the buffer for the next state.
        buffer_.remove(0, end + 4);
        if (!parsed) {
            answer(plainResponse(400, "Bad request", "Bad request"));
            return false;
        }
        request_ = std::move(*parsed);
        request_.peer = peer_;
        // The head handler decides before any body is consumed, so a request can be refused
        // without reading what it carries. At this point it sees the peer address and the headers,
        // but the framing has not been checked yet.
        HeadDecision decision = server_.onHead_(request_);
        if (auto* response = std::get_if<LanHttpResponse>(&decision)) {
            answer(std::move(*response));
            return false;
        }
        auto& reading = std::get<ReadBody>(decision);
        limit_ = reading.limit;
        // Kept for later because a chunked body shows its size only as the chunks arrive.
        tooLarge_ = std::move(reading.tooLarge);
        if (reading.deadline.count() > 0) {
            // A small form sent a byte at a time would otherwise hold its slot for the whole idle limit.
            QTimer::singleShot(reading.deadline, this, [this] {
                // Counts from the end of the head. Since the timer is bound to this object, it
                // does not fire once the connection is deleted, and it does nothing when an answer
                // has already begun. The explicit this-> is needed because a local variable named
                // reading hides the method.
                if (this->reading())
                    answer(plainResponse(408, "Request timeout", "Request timeout"));
            });
        }
        const auto encoding = request_.header("transfer-encoding");
        const auto length = request_.header("content-length");
        // A framing header given twice is one a peer and a proxy could each read their own way.
        const auto occurrences = [this](QByteArrayView name) {
            return std::count_if(request_.headers.begin(), request_.headers.end(),
                                 [name](const auto& header) { return header.first == name; });
        };
        if (occurrences("transfer-encoding") > 1 || occurrences("content-length") > 1) {
            answer(plainResponse(400, "Bad request", "Bad request"));
            return false;
        }
        if (encoding) {
            // Only the single coding "chunked", in any letter case, is supported; "gzip, chunked"
            // gets a 400. A content length beside it is refused too, because the two could name
            // different ends for the body.
            if (length || encoding->toLower() != "chunked") {
                answer(plainResponse(400, "Bad request", "Bad request"));
                return false;
            }
            state_ = State::chunkSize;
            return true;
        }
        bool ok = true;
        const qint64 declared = length ? length->toLongLong(&ok) : 0;
        // The digit check is needed besides the conversion, which would also take "+5". An empty
        // value fails the conversion, while a missing header leaves ok true and the length 0.
        if (!ok || declared < 0 || (length && !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))) {
            answer(plainResponse(400, "Bad request", "Bad request"));
            return false;
        }
        if (declared > limit_) {
            answer(std::move(tooLarge_));
            return false;
        }
        expected_ = declared;
        state_ = State::fixedBody;
        return true;
    }

    // Only the first answer counts: the state changes before anything is written, so a late
    // timeout or a second call returns early. Callers must stop parsing afterwards, since the
    // buffer and the body are cleared here.
    void answer(LanHttpResponse response) {
        if (state_ == State::writing || state_ == State::done)
            return;
        state_ = State::writing;
        buffer_.clear();
        body_.clear();
        // A HEAD request gets the same headers, including the length of the body it would have
        // had, but no body. Its stream and its onDelivered callback are not taken over, so that
        // callback does not run.
        const bool head = request_.method == "HEAD";
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
        const qint64 length = response.stream ? response.streamLength : response.body.size();
        bool hasLength = false;
        for (const auto& [name, value] : response.headers) {
            hasLength = hasLength || name.compare("content-length", Qt::CaseInsensitive) == 0;
            out += name + ": " + value + "\r\n";
        }
        // A handler that sets its own content-length keeps it; otherwise the length comes from the
        // stream or the body.
        if (!hasLength)
            out += "content-length: " + QByteArray::number(length) + "\r\n";
        out += "connection: close\r\n\r\n";
        if (!head && !response.stream)
            out += response.body;
        if (!head) {
            stream_ = std::move(response.stream);
            streamLeft_ = length;
            onDelivered_ = std::move(response.onDelivered);
        }
        socket_->write(out);
        timer_->start(server_.limits_.idle);
        // Covers the case where nothing is left to write and no further signal would come. Usually
        // bytes are still pending and the call returns early, to be repeated by bytesWritten.
        wrote();
    }

    // Feeds the streamed body piece by piece; closes once everything has left.
    void wrote() {
        if (state_ != State::writing)
            return;
        timer_->start(server_.limits_.idle);
        // The next piece is read only after the previous one has left, so a large stream holds
        // about one piece in memory. Each call restarts the idle timer, so a slow download lasts
        // as long as it keeps making progress.
        if (socket_->bytesToWrite() > 0)
            return;
        if (stream_) {
            // Exactly the announced length: a file that grew meanwhile is not read past it, one that shrank ends
            // the connection short of it.
            const QByteArray piece =
                streamLeft_ > 0 ? stream_->read(std::min<qint64>(streamPiece, streamLeft_)) : QByteArray();
            if (!piece.isEmpty()) {
                streamLeft_ -= piece.size();
                socket_->write(piece);
                return;
            }
            // An empty piece with bytes still owed means the source ended early or failed.
            // Dropping skips onDelivered and lets the peer see a body shorter than announced.
            const bool whole = streamLeft_ == 0;
            stream_.reset();
            if (!whole) {
                drop();
                return;
            }
        }
        // The callback is moved out before it is called, so it runs at most once. It runs when the
        // socket has no bytes left to write, which does not prove that the peer has received them
        // all.
        if (auto delivered = std::exchange(onDelivered_, {}))
            delivered();
        if (state_ != State::writing)
            return;
        // Marking the connection done first makes drop() ignore the disconnected signal caused by
        // the next lines, so that forgetting it is left to the code below.
        state_ = State::done;
        timer_->stop();
        socket_->disconnectFromHost();
        // The socket may close within disconnectFromHost(), and its signal is then already past,
        // so the connection is forgotten directly. Otherwise that waits for the signal.
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            server_.forget(this);
        else
            connect(socket_, &QTcpSocket::disconnected, this, [this] { server_.forget(this); });
    }

    LanHttpServer& server_;
    QTcpSocket* socket_;
    QHostAddress peer_;
    QTimer* timer_;
    qint64 streamLeft_ = 0;
    State state_ = State::head;
    // Bytes received but not yet consumed by the current state.
    QByteArray buffer_;
    QByteArray body_;
    LanHttpRequest request_;
    // In fixedBody the length of the whole body, in chunkData the bytes still missing from the
    // current chunk.
    qint64 expected_ = 0;
    qint64 limit_ = 0;
    LanHttpResponse tooLarge_;
    std::shared_ptr<QIODevice> stream_;
    std::function<void()> onDelivered_;
};

LanHttpServer::LanHttpServer(HeadHandler onHead, BodyHandler onBody, Limits limits, QObject* parent)
    : QObject(parent)
    , onHead_(std::move(onHead))
    , onBody_(std::move(onBody))
    , limits_(limits)
    , server_(new QTcpServer(this))
    , peerOf_([](const QTcpSocket& socket) { return socket.peerAddress(); }) {
    connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
}

// Connections have no QObject parent and hold a reference to this server, so they must be deleted
// before its members go away.
LanHttpServer::~LanHttpServer() {
    close();
}

bool LanHttpServer::listen(const QHostAddress& address, quint16 port) {
    return server_->listen(address, port);
}

QHostAddress LanHttpServer::address() const {
    return server_->serverAddress();
}

quint16 LanHttpServer::port() const {
    return server_->serverPort();
}

QString LanHttpServer::errorString() const {
    return server_->errorString();
}

void LanHttpServer::close() {
    server_->close();
    // The list is emptied before the deletions, so a forget() that happens meanwhile finds nothing
    // and returns. Open answers are cut off without their onDelivered callback.
    const auto open = std::exchange(connections_, {});
    perPeer_.clear();
    for (Connection* connection : open)
        delete connection;
}

int LanHttpServer::openConnections() const {
    return static_cast<int>(connections_.size());
}

// Applies to connections accepted from now on. Each connection keeps the address it was given, so
// the per-peer counts stay consistent after a change.
void LanHttpServer::setPeerAddressOf(std::function<QHostAddress(const QTcpSocket&)> peerOf) {
    peerOf_ = std::move(peerOf);
}

// Also reaches open connections, the next time they restart their timer.
void LanHttpServer::setIdleLimit(std::chrono::milliseconds idle) {
    limits_.idle = idle;
}

// Affects only connections accepted later, because the deadline timer is started once, on
// construction.
void LanHttpServer::setHeadDeadline(std::chrono::milliseconds deadline) {
    limits_.headDeadline = deadline;
}

// Returns true when a new connection from this peer fits, after ending an older one if necessary.
// When both caps are reached, only a connection of the same peer is chosen, and its end lowers
// both counts.
bool LanHttpServer::makeRoom(const QString& key) {
    const bool peerFull = perPeer_.value(key) >= limits_.maxPerPeer;
    if (!peerFull && static_cast<int>(connections_.size()) < limits_.maxConnections)
        return true;
    // The oldest connection (of that peer, when the peer is at its cap) that has not sent its head yet gives way.
    const auto slow = std::find_if(connections_.begin(), connections_.end(), [&](const Connection* connection) {
        return connection->awaitingHead() && (!peerFull || connection->peer().toString() == key);
    });
    // When the candidates have all sent their heads, none is interrupted and the newcomer is
    // turned away instead.
    if (slow == connections_.end())
        return false;
    (*slow)->drop();
    return true;
}

void LanHttpServer::accept() {
    // One signal can stand for several waiting sockets, so the queue is emptied each time.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        QHostAddress peer = peerOf_(*socket);
        const QString key = peer.toString();
        if (!makeRoom(key)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Counted under the same text form of the address that forget() uses, or the count would
        // not return to zero.
        ++perPeer_[key];
        auto* connection = new Connection(*this, socket, std::move(peer));
        connections_.push_back(connection);
        connection->start();
    }
}

void LanHttpServer::forget(Connection* connection) {
    const auto found = std::find(connections_.begin(), connections_.end(), connection);
    // Makes a repeated call harmless: the peer's count drops once for each connection.
    if (found == connections_.end())
        return;
    connections_.erase(found);
    const QString key = connection->peer().toString();
    // Removing the entry at zero keeps the map from growing with each address ever seen.
    if (--perPeer_[key] <= 0)
        perPeer_.remove(key);
    // Deferred because this is reached from the connection's own methods and signal handlers,
    // which still have to return through the object.
    connection->deleteLater();
}
