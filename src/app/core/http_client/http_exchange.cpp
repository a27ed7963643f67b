#include "core/http_client/http_exchange.h"

#include "core/http_client/http_body_decoder.h"
#include "core/http_client/http_response_reader.h"
#include "files/atomic_file.h"

#include <QDateTime>
#include <QHostInfo>
#include <QPointer>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <coroutine>
#include <cstring>
#include <memory>

namespace {

using Kind = HttpRequestError::Kind;
using CauseType = HttpErrorCause::Type;
using ReaderError = HttpResponseReader::Error;

constexpr int maxRedirects = 5;
// What one read takes from the socket at a time.
constexpr qsizetype readBlock = 64 * 1024;

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isHttps(const QUrl& url) {
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

HttpErrorCause::OsError osErrorOf(int code) {
    return {QString::fromLocal8Bit(std::strerror(code)), code};
}

QString secondsText(std::chrono::milliseconds timeout) {
    return QString::number(static_cast<double>(timeout.count()) / 1000.0) % u" s";
}

bool isSafeHeaderText(const QByteArray& text) {
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// The request head of a GET: origin-form, or the absolute URL when a plain request goes to a proxy. The connection
// carries one exchange ("Connection: close"), and the body may come compressed in the codings the client inflates.
QByteArray requestHead(const QUrl& url, const HttpHeaders& headers, bool absoluteForm) {
    QByteArray target;
    if (absoluteForm) {
        target = url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    } else {
        target = url.path(QUrl::FullyEncoded).toUtf8();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port(-1) != -1)
        host += ':' + QByteArray::number(url.port());
    QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : headers) {
        const bool ours = name.compare("host", Qt::CaseInsensitive) == 0 ||
                          name.compare("connection", Qt::CaseInsensitive) == 0 ||
                          name.compare("accept-encoding", Qt::CaseInsensitive) == 0;
        // The proxy's credentials go only to the proxy itself, never into a tunnel to the server.
        const bool proxyOnly = name.compare("proxy-authorization", Qt::CaseInsensitive) == 0 && !absoluteForm;
        if (ours || proxyOnly || name.isEmpty() || !isSafeHeaderText(name) || !isSafeHeaderText(value))
            continue;
        head += name + ": " + value + "\r\n";
    }
    head += QByteArray("Accept-Encoding: ") + HttpBodyDecoder::acceptEncoding + "\r\nConnection: close\r\n\r\n";
    return head;
}

// The outcome of one hop: a response, a redirect to follow, or a failure.
struct HopOutcome {
    HttpResponse response;
    std::optional<QUrl> redirectTo;
    std::optional<HttpExchangeFailure> failure;
};

// One request on its own connection, from connecting to the end of its answer. The socket's handlers and the
// waiting coroutine share it; the handlers hold it only while they run.
class Hop : public std::enable_shared_from_this<Hop> {
public:
    Hop(HttpExchangeRequest request, platform::Clock& clock, std::optional<QDateTime> deadlineAt)
        : request_(std::move(request))
        , clock_(clock)
        , deadlineAt_(std::move(deadlineAt)) {}

    ~Hop() { dropSocket(); }
    Hop(const Hop&) = delete;
    Hop& operator=(const Hop&) = delete;

    void start() {
        const bool tls = isHttps(request_.url);
        QTcpSocket* socket = tls ? new QSslSocket : new QTcpSocket;
        socket_ = socket;
        // Without a bound the socket reads the whole body into memory when the network outpaces this thread.
        socket->setReadBufferSize(replyReadBuffer);
        // The proxy, when there is one, is spoken to here (its tunnel included): the socket itself goes direct.
        socket->setProxy(QNetworkProxy::NoProxy);
        lastActivity_ = clock_.now();
        sink_ = [this](QByteArrayView bytes) { return onWireBody(bytes); };
        decodedSink_ = [this](QByteArrayView bytes) { return onBody(bytes); };
        const auto weak = weak_from_this();
        connections_ << QObject::connect(socket, &QIODevice::bytesWritten, socket,
                                         [weak](qint64) {
                                             if (const auto hop = weak.lock())
                                                 hop->onWritten();
                                         })
                     << QObject::connect(socket, &QIODevice::readyRead, socket,
                                         [weak] {
                                             if (const auto hop = weak.lock()) {
                                                 hop->onData();
                                                 hop->resume();
                                             }
                                         })
                     << QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                                         [weak](QAbstractSocket::SocketError error) {
                                             if (const auto hop = weak.lock()) {
                                                 hop->onSocketError(error);
                                                 hop->resume();
                                             }
                                         })
                     << QObject::connect(socket, &QAbstractSocket::disconnected, socket,
                                         [weak] {
                                             if (const auto hop = weak.lock()) {
                                                 hop->onClosed();
                                                 hop->resume();
                                             }
                                         })
                     << QObject::connect(socket, &QAbstractSocket::connected, socket, [weak] {
                            if (const auto hop = weak.lock())
                                hop->onConnected();
                        });
        if (tls) {
            auto* secure = static_cast<QSslSocket*>(socket);
            connections_ << QObject::connect(secure, &QSslSocket::sslErrors, secure,
                                             [weak](const QList<QSslError>& errors) {
                                                 if (const auto hop = weak.lock())
                                                     hop->sslErrors_ += errors;
                                             })
                         << QObject::connect(secure, &QSslSocket::encrypted, secure, [weak] {
                                if (const auto hop = weak.lock())
                                    hop->sendHead();
                            });
        }
        armNext(request_.timeout, lastActivity_);
        if (request_.cancelToken) {
            // Runs at once when the token is already cancelled.
            cancelSubscription_ = request_.cancelToken->onCancel([weak] {
                if (const auto hop = weak.lock()) {
                    hop->fail(hop->errorWith(Kind::cancelled, QStringLiteral("The request was cancelled")));
                    hop->resume();
                }
            });
            if (outcome_)
                return;
        }
        const QString host = request_.url.host(QUrl::FullyEncoded);
        if (!request_.addressAllowed)
            return connectTo(host);
        if (const QHostAddress literal(host); !literal.isNull())
            return connectChecked({literal});
        auto done = [weak](QList<QHostAddress> addresses) {
            if (const auto hop = weak.lock()) {
                hop->connectChecked(std::move(addresses));
                hop->resume();
            }
        };
        // The socket is the lookup's context: a hop that ends first never hears of it.
        if (request_.resolver)
            request_.resolver(host, socket, std::move(done));
        else
            QHostInfo::lookupHost(host, socket, [done](const QHostInfo& info) { done(info.addresses()); });
    }

    auto wait() {
        struct Awaiter {
            std::shared_ptr<Hop> hop;
            bool await_ready() const noexcept { return hop->outcome_.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) noexcept { hop->waiter_ = waiter; }
            HopOutcome await_resume() { return std::move(*hop->outcome_); }
        };
        return Awaiter{shared_from_this()};
    }

private:
    HttpRequestError errorWith(Kind kind, QString message, std::optional<HttpErrorCause> cause = std::nullopt) const {
        std::optional<HttpResponse> response;
        if (headSeen_)
            response = head_;
        return {kind, std::move(message), request_.info, std::move(response), std::move(cause)};
    }

    HttpRequestError protocolError(QString message, QString cause) const {
        return errorWith(Kind::other, std::move(message), HttpErrorCause{CauseType::protocol, std::move(cause)});
    }

    quint16 port() const { return static_cast<quint16>(request_.url.port(isHttps(request_.url) ? 443 : 80)); }

    // The address the checks accepted is the one connected to, so a second lookup cannot lead elsewhere.
    void connectChecked(QList<QHostAddress> addresses) {
        if (outcome_ || !socket_)
            return;
        if (addresses.isEmpty())
            return fail(errorWith(Kind::connectionError, u"Failed host lookup: '" % request_.url.host() % u'\'',
                                  HttpErrorCause{CauseType::socket, QStringLiteral("Failed host lookup")}));
        std::ranges::stable_partition(addresses, [](const QHostAddress& address) {
            return address.protocol() == QAbstractSocket::IPv4Protocol;
        });
        const auto allowed = std::ranges::find_if(addresses, request_.addressAllowed);
        if (allowed == addresses.end())
            return fail(errorWith(Kind::other, QStringLiteral("The link leads to a local address"),
                                  HttpErrorCause{CauseType::protocol, QStringLiteral("Local address not allowed")}));
        connectTo(allowed->toString());
    }

    // Through the proxy: a tunnel to the target (CONNECT), then the request or the TLS handshake inside it. A plain
    // request to an unchecked name is sent to the proxy as it is: there is no address of ours to hold it to.
    bool tunnels() const { return request_.proxy && (isHttps(request_.url) || request_.addressAllowed); }

    // target: the host name, or the address it was checked at.
    void connectTo(const QString& target) {
        target_ = target;
        if (request_.proxy)
            return socket_->connectToHost(request_.proxy->hostName(), request_.proxy->port());
        if (isHttps(request_.url))
            return static_cast<QSslSocket*>(socket_)->connectToHostEncrypted(target, port(), request_.url.host());
        socket_->connectToHost(target, port());
    }

    void onConnected() {
        if (outcome_ || !socket_)
            return;
        if (!tunnels()) {
            if (!isHttps(request_.url))
                sendHead();
            return; // for https the handshake follows; the head goes once it is encrypted
        }
        tunnelling_ = true;
        const QByteArray authority =
            (target_.contains(u':') ? u'[' % target_ % u']' : target_).toUtf8() + ':' + QByteArray::number(port());
        QByteArray connect = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
        if (!request_.proxy->user().isEmpty())
            connect += "Proxy-Authorization: Basic " +
                       (request_.proxy->user() + u':' + request_.proxy->password()).toUtf8().toBase64() + "\r\n";
        socket_->write(connect + "\r\n");
    }

    void sendHead() {
        if (outcome_ || !socket_)
            return;
        const bool absoluteForm = request_.proxy && !tunnels();
        socket_->write(requestHead(request_.url, request_.headers, absoluteForm));
    }

    // The proxy's answer to CONNECT: a 2xx opens the tunnel (the request or the handshake follows), a 407 is a
    // refusal of the credentials (never a proxy out of reach, so never a reason to go direct), anything else means
    // the proxy could not be used.
    void readTunnelAnswer() {
        while (!outcome_ && tunnelling_ && socket_->bytesAvailable() > 0) {
            const qint64 count = socket_->read(scratch_.data(), scratch_.size());
            if (count <= 0)
                break;
            tunnelReader_.feed(QByteArrayView(scratch_.data(), count), [](QByteArrayView) { return false; });
            if (tunnelReader_.error() != ReaderError::none)
                return fail(proxyOutOfReach(), true);
            if (!tunnelReader_.hasHead())
                continue;
            const int status = tunnelReader_.head().status;
            if (status == 407)
                return fail(proxyRefusedCredentials());
            if (status < 200 || status > 299)
                return fail(proxyOutOfReach(), true);
            tunnelling_ = false;
            if (!isHttps(request_.url))
                return sendHead();
            auto* secure = static_cast<QSslSocket*>(socket_);
            secure->setPeerVerifyName(request_.url.host());
            secure->startClientEncryption();
        }
    }

    HttpRequestError proxyOutOfReach() const {
        const QString message = QStringLiteral("The local proxy could not be reached");
        return errorWith(Kind::connectionError, message, HttpErrorCause{CauseType::socket, message});
    }

    // One wording for a refused proxy secret, whether the proxy said so to a plain request or to a tunnel.
    HttpRequestError proxyRefusedCredentials() const {
        HttpResponse response;
        response.statusCode = 407;
        return {Kind::badResponse, QStringLiteral("The local proxy refused the credentials"), request_.info,
                std::move(response),
                HttpErrorCause{CauseType::protocol, QStringLiteral("Proxy authentication required")}};
    }

    void arm(std::chrono::milliseconds delay) {
        timer_ = clock_.schedule(delay, [weak = weak_from_this()] {
            if (const auto hop = weak.lock()) {
                hop->onTimer();
                hop->resume();
            }
        });
    }

    void touch() { lastActivity_ = clock_.now(); }

    // The request is out once the socket has written all of it.
    void onWritten() {
        touch();
        if (socket_ && !tunnelling_ && socket_->bytesToWrite() == 0)
            sent_ = true;
    }

    // The next wake-up: the time-out of the current phase or the total deadline, whichever comes first.
    void armNext(std::chrono::milliseconds delay, const QDateTime& now) {
        if (deadlineAt_)
            delay = std::min(delay, std::chrono::milliseconds(now.msecsTo(*deadlineAt_)));
        arm(std::max(delay, std::chrono::milliseconds(1)));
    }

    // The connect time-out lasts until the request is sent; then the receive time-out restarts with every byte. The
    // total deadline stops a server that sends a byte just inside the time-out for ever.
    void onTimer() {
        if (outcome_)
            return;
        const QDateTime now = clock_.now();
        if (deadlineAt_ && now >= *deadlineAt_) {
            // Asked again, a server that trickles would trickle again: the cause keeps it from being retried.
            fail(errorWith(sent_ ? Kind::receiveTimeout : Kind::connectTimeout,
                           u"The request took longer than " % secondsText(request_.totalDeadline) % u" in total",
                           HttpErrorCause{CauseType::limit, QStringLiteral("Total deadline exceeded")}),
                 !headSeen_);
            return;
        }
        const auto timeout = request_.timeout;
        const auto idle = std::chrono::milliseconds(lastActivity_.msecsTo(now));
        if (idle >= timeout) {
            if (!sent_)
                fail(errorWith(Kind::connectTimeout, u"The connection took longer than " % secondsText(timeout)),
                     true);
            else
                fail(errorWith(Kind::receiveTimeout, u"No data was received for " % secondsText(timeout)),
                     !headSeen_);
            return;
        }
        armNext(timeout - idle, now);
    }

    HttpRequestError tooLarge(qint64 limit) const {
        return errorWith(Kind::other, QStringLiteral("The response is too large"),
                         HttpErrorCause{CauseType::limit, u"The body exceeds " % QString::number(limit) % u" bytes"});
    }

    bool isSuccess() const { return head_.statusCode && *head_.statusCode >= 200 && *head_.statusCode <= 299; }

    void onData() {
        touch();
        if (outcome_ || !socket_)
            return;
        if (tunnelling_)
            return readTunnelAnswer();
        sent_ = true; // an answer came, so the request went out
        while (!outcome_ && socket_->bytesAvailable() > 0) {
            const qint64 count = socket_->read(scratch_.data(), scratch_.size());
            if (count <= 0)
                break;
            consume(QByteArrayView(scratch_.data(), count));
        }
    }

    void consume(QByteArrayView bytes) {
        while (!outcome_) {
            bytes = bytes.sliced(reader_.feed(bytes, sink_));
            if (outcome_)
                return;
            if (reader_.error() != ReaderError::none)
                return fail(framingError(reader_.error()), !headSeen_);
            if (reader_.hasHead() && !headSeen_) {
                onHead();
                continue;
            }
            if (reader_.isDone())
                return onEnd();
            if (bytes.isEmpty())
                return;
        }
    }

    HttpRequestError framingError(ReaderError error) const {
        switch (error) {
        case ReaderError::badHead:
            return protocolError(QStringLiteral("The response headers could not be read"),
                                 QStringLiteral("Invalid HTTP response headers"));
        case ReaderError::badFraming:
            return protocolError(QStringLiteral("The response does not say where its body ends"),
                                 QStringLiteral("Invalid body framing"));
        case ReaderError::badChunk:
            return protocolError(QStringLiteral("The chunked body is malformed"),
                                 QStringLiteral("Invalid chunked body"));
        case ReaderError::cutShort:
        case ReaderError::none:
            break;
        }
        return closedEarly();
    }

    HttpRequestError closedEarly() const {
        const QString message = headSeen_ ? QStringLiteral("Connection closed before the body ended")
                                          : QStringLiteral("Connection closed by the server");
        return errorWith(Kind::connectionError, message, HttpErrorCause{CauseType::socket, message});
    }

    void onHead() {
        headSeen_ = true;
        head_.statusCode = reader_.head().status;
        head_.headers = reader_.head().headers;
        // A redirect is followed without reading its body, however long the server makes it.
        if (isRedirectStatus(*head_.statusCode)) {
            if (const auto location = head_.header("location")) {
                HopOutcome outcome;
                outcome.response = head_;
                outcome.redirectTo = QUrl::fromEncoded(*location);
                settle(std::move(outcome));
                return;
            }
        }
        decoder_ = std::make_unique<HttpBodyDecoder>(head_.header("content-encoding").value_or(QByteArray()));
        if (!isSuccess())
            return;
        total_ = progressTotalOf(head_);
        // A declared length past the limit is refused before a byte of the body is read.
        if (total_ > request_.maxBody)
            return fail(tooLarge(request_.maxBody));
        if (request_.filePath.isEmpty())
            return;
        file_ = std::make_unique<platform::AtomicFile>(request_.filePath);
        if (!file_->open()) {
            const QString reason = file_->errorString();
            file_.reset();
            fail(errorWith(Kind::other, QStringLiteral("The file could not be written"),
                           HttpErrorCause{CauseType::os, reason, std::nullopt}));
        }
    }

    // Body bytes as framed on the wire; inflated when the body is compressed.
    bool onWireBody(QByteArrayView bytes) {
        switch (decoder_->write(bytes, decodedSink_)) {
        case HttpBodyDecoder::Status::ok:
            return true;
        case HttpBodyDecoder::Status::stopped:
            return false;
        case HttpBodyDecoder::Status::bomb:
            fail(errorWith(Kind::other, QStringLiteral("The response decompresses beyond the limit"),
                           HttpErrorCause{CauseType::limit, QStringLiteral("Decompression limit exceeded")}));
            return false;
        case HttpBodyDecoder::Status::corrupt:
            break;
        }
        fail(undecodable());
        return false;
    }

    HttpRequestError undecodable() const {
        return protocolError(QStringLiteral("The compressed body could not be read"),
                             QStringLiteral("Invalid compressed body"));
    }

    bool onBody(QByteArrayView chunk) {
        bodyBytes_ += chunk.size();
        if (isSuccess() && bodyBytes_ > request_.maxBody) {
            fail(tooLarge(request_.maxBody));
            return false;
        }
        if (file_) {
            if (!file_->write(chunk)) {
                const QString reason = file_->errorString();
                fail(errorWith(Kind::other, QStringLiteral("The file could not be written"),
                               HttpErrorCause{CauseType::os, reason, osErrorOf(ENOSPC)}));
                return false;
            }
            if (request_.onReceiveProgress)
                request_.onReceiveProgress(bodyBytes_, total_);
            return !outcome_;
        }
        if (isSuccess()) {
            memory_.append(chunk);
            return true;
        }
        // A refused answer: its first bytes are kept for the error, and reading stops there.
        memory_.append(chunk.first(std::min(chunk.size(), maxErrorBody - memory_.size())));
        if (memory_.size() < maxErrorBody)
            return true;
        fail(refusal());
        return false;
    }

    HttpRequestError refusal() {
        head_.body = memory_;
        if (request_.proxy && head_.statusCode == 407)
            return proxyRefusedCredentials();
        return errorWith(Kind::badResponse, u"HTTP status " % QString::number(head_.statusCode.value_or(0)));
    }

    // The body ended as its framing says.
    void onEnd() {
        if (decoder_->finish() != HttpBodyDecoder::Status::ok)
            return fail(undecodable());
        if (!isSuccess())
            return fail(refusal());
        if (file_ && !file_->commit()) {
            const QString reason = file_->errorString();
            file_.reset();
            return fail(errorWith(Kind::other, QStringLiteral("The file could not be written"),
                                  HttpErrorCause{CauseType::os, reason, std::nullopt}));
        }
        file_.reset();
        HopOutcome outcome;
        outcome.response = head_;
        if (request_.filePath.isEmpty())
            outcome.response.body = std::move(memory_);
        settle(std::move(outcome));
    }

    // The peer closed: what it sent before is read first; then the body has ended only if its framing allows it.
    void onClosed() {
        if (outcome_ || !socket_)
            return;
        onData();
        if (outcome_)
            return;
        reader_.close();
        if (reader_.isDone())
            return onEnd();
        // A refusal cut short is still the refusal.
        if (headSeen_ && !isSuccess())
            return fail(refusal());
        if (inHandshake())
            return fail(handshakeFailed(QStringLiteral("The server closed the connection during the TLS handshake")),
                        true);
        fail(closedEarly(), !headSeen_);
    }

    // Past the proxy's tunnel, if any, and not yet encrypted.
    bool inHandshake() const {
        return isHttps(request_.url) && !tunnelling_ && !static_cast<QSslSocket*>(socket_)->isEncrypted();
    }

    // A server that does not speak TLS, or refuses ours, answers the same when asked again: the cause says so.
    HttpRequestError handshakeFailed(const QString& why) const {
        return errorWith(Kind::connectionError, QStringLiteral("The TLS handshake failed"),
                         HttpErrorCause{CauseType::handshake, why});
    }

    void onSocketError(QAbstractSocket::SocketError error) {
        if (outcome_)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError)
            return onClosed();
        const bool beforeAnswer = !headSeen_;
        const auto socket = [&](QString message, std::optional<int> code = std::nullopt) {
            std::optional<HttpErrorCause::OsError> os;
            if (code)
                os = osErrorOf(*code);
            return errorWith(Kind::connectionError, message, HttpErrorCause{CauseType::socket, message, os});
        };
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return fail(socket(QStringLiteral("Connection refused"), ECONNREFUSED), beforeAnswer);
        case QAbstractSocket::HostNotFoundError:
            return fail(socket(u"Failed host lookup: '" % request_.url.host() % u'\''));
        case QAbstractSocket::SocketTimeoutError:
            return fail(errorWith(Kind::connectTimeout, QStringLiteral("The connection timed out"),
                                  HttpErrorCause{CauseType::socket, QStringLiteral("Connection timed out"),
                                                 osErrorOf(ETIMEDOUT)}),
                        beforeAnswer);
        case QAbstractSocket::NetworkError:
            return fail(socket(QStringLiteral("Network is unreachable"), ENETUNREACH), beforeAnswer);
        case QAbstractSocket::SslHandshakeFailedError:
            if (!sslErrors_.isEmpty())
                return fail(errorWith(Kind::badCertificate, sslErrors_.first().errorString(),
                                      HttpErrorCause{CauseType::certificate, sslErrors_.first().errorString()}));
            return fail(handshakeFailed(socket_->errorString()));
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return fail(errorWith(Kind::connectionError, QStringLiteral("The TLS connection failed"),
                                  HttpErrorCause{CauseType::tls, QStringLiteral("TLS error")}));
        case QAbstractSocket::ProxyConnectionRefusedError:
        case QAbstractSocket::ProxyConnectionClosedError:
        case QAbstractSocket::ProxyConnectionTimeoutError:
        case QAbstractSocket::ProxyNotFoundError:
        case QAbstractSocket::ProxyProtocolError:
            return fail(socket(QStringLiteral("The local proxy could not be reached")), beforeAnswer);
        case QAbstractSocket::ProxyAuthenticationRequiredError:
            return fail(proxyRefusedCredentials());
        default:
            return fail(socket(QStringLiteral("Network error")), beforeAnswer);
        }
    }

    // beforeAnswer: nothing of an answer came (through a proxy: the proxy was not reached).
    void fail(HttpRequestError error, bool beforeAnswer = false) {
        HopOutcome outcome;
        outcome.failure = HttpExchangeFailure{std::move(error), beforeAnswer};
        settle(std::move(outcome));
    }

    void settle(HopOutcome outcome) {
        if (outcome_)
            return;
        if (file_)
            file_->cancel();
        file_.reset();
        timer_.reset();
        cancelSubscription_.cancel();
        dropSocket();
        outcome_ = std::move(outcome);
    }

    // Still inside one of the socket's signals, maybe: it goes on the event loop's next turn.
    void dropSocket() {
        for (const auto& connection : std::exchange(connections_, {}))
            QObject::disconnect(connection);
        if (QTcpSocket* socket = std::exchange(socket_, nullptr)) {
            socket->abort();
            socket->deleteLater();
        }
    }

    void resume() {
        if (outcome_)
            if (auto waiter = std::exchange(waiter_, {}))
                waiter.resume();
    }

    const HttpExchangeRequest request_;
    platform::Clock& clock_;
    const std::optional<QDateTime> deadlineAt_;
    QTcpSocket* socket_ = nullptr;
    QList<QMetaObject::Connection> connections_;
    HttpResponseReader reader_;
    // The proxy's answer to CONNECT, read while tunnelling_.
    HttpResponseReader tunnelReader_;
    bool tunnelling_ = false;
    QString target_;
    HttpResponseReader::BodySink sink_;
    HttpBodyDecoder::Sink decodedSink_;
    std::unique_ptr<HttpBodyDecoder> decoder_;
    QByteArray scratch_ = QByteArray(readBlock, Qt::Uninitialized);
    qint64 bodyBytes_ = 0;
    std::unique_ptr<platform::TimerHandle> timer_;
    platform::Subscription cancelSubscription_;
    bool sent_ = false;
    QDateTime lastActivity_;
    bool headSeen_ = false;
    HttpResponse head_;
    std::unique_ptr<platform::AtomicFile> file_;
    qint64 total_ = -1;
    QByteArray memory_;
    QList<QSslError> sslErrors_;
    std::optional<HopOutcome> outcome_;
    std::coroutine_handle<> waiter_;
};

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

HttpExchangeFailure redirectFailure(const HttpExchangeRequest& request, HttpResponse response, QString message) {
    return {HttpRequestError{Kind::other, std::move(message), request.info, std::move(response),
                             HttpErrorCause{CauseType::protocol, QStringLiteral("Redirect refused")}}};
}

} // namespace

qint64 progressTotalOf(const HttpResponse& head) {
    if (const auto encoding = head.header("content-encoding")) {
        const QByteArray lower = encoding->trimmed().toLower();
        if (lower.contains("gzip") || lower.contains("deflate") || lower.contains("compress"))
            return -1;
    }
    const auto length = head.header("content-length");
    if (!length)
        return -1;
    bool ok = false;
    const qint64 total = length->trimmed().toLongLong(&ok);
    return ok && total >= 0 ? total : -1;
}

QCoro::Task<std::expected<HttpResponse, HttpExchangeFailure>> runHttpExchange(HttpExchangeRequest request,
                                                                              platform::Clock& clock) {
    QUrl url = request.url;
    HttpHeaders headers = request.headers;
    std::optional<QDateTime> deadlineAt;
    if (request.totalDeadline.count() > 0)
        deadlineAt = clock.now().addMSecs(request.totalDeadline.count());
    for (int redirects = 0;; ++redirects) {
        HttpExchangeRequest hopRequest = request;
        hopRequest.url = url;
        hopRequest.headers = headers;
        if (redirects == 0 && request.addressRule == HttpExchangeRequest::AddressRule::redirects)
            hopRequest.addressAllowed = nullptr;
        auto hop = std::make_shared<Hop>(std::move(hopRequest), clock, deadlineAt);
        hop->start();
        // A named awaiter: g++ 12 may destroy a temporary awaiter twice.
        auto waiter = hop->wait();
        HopOutcome outcome = co_await waiter;
        if (outcome.failure)
            co_return std::unexpected(std::move(*outcome.failure));
        if (!outcome.redirectTo)
            co_return std::move(outcome.response);

        if (redirects >= maxRedirects)
            co_return std::unexpected(
                redirectFailure(request, std::move(outcome.response), QStringLiteral("Too many redirects")));
        QUrl next = url.resolved(*outcome.redirectTo);
        const QString scheme = next.scheme().toLower();
        if (!next.isValid() || next.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
            co_return std::unexpected(
                redirectFailure(request, std::move(outcome.response), QStringLiteral("Invalid redirect")));
        if (url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && scheme == u"http")
            co_return std::unexpected(
                redirectFailure(request, std::move(outcome.response), QStringLiteral("Insecure redirect")));
        // Credentials named in a Location are not ours to send.
        next.setUserInfo({});
        if (!sameOrigin(url, next))
            headers.removeIf(
                [](const auto& header) { return header.first.compare("authorization", Qt::CaseInsensitive) == 0; });
        // Inside a TLS tunnel the proxy's credentials would reach the server itself.
        if (scheme == u"https")
            headers.removeIf([](const auto& header) {
                return header.first.compare("proxy-authorization", Qt::CaseInsensitive) == 0;
            });
        url = next;
    }
}
