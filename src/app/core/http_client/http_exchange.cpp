#include "core/http_client/http_exchange.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QSslError>
#include <cerrno>
#include <coroutine>
#include <cstring>
#include <memory>

namespace {

using Kind = HttpRequestError::Kind;
using CauseType = HttpErrorCause::Type;

constexpr int maxRedirects = 5;

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpErrorCause::OsError osErrorOf(int code) {
    return {QString::fromLocal8Bit(std::strerror(code)), code};
}

QString secondsText(std::chrono::milliseconds timeout) {
    return QString::number(static_cast<double>(timeout.count()) / 1000.0) % u" s";
}

// The outcome of one hop: a response, a redirect to follow, or a failure.
struct HopOutcome {
    HttpResponse response;
    std::optional<QUrl> redirectTo;
    std::optional<HttpExchangeFailure> failure;
};

// One reply, from sending to its end. Shared by the reply's connections and the waiting coroutine.
class Hop : public std::enable_shared_from_this<Hop> {
public:
    Hop(HttpExchangeRequest request, platform::Clock& clock, bool streamToFile, std::optional<QDateTime> deadlineAt)
        : request_(std::move(request))
        , clock_(clock)
        , streamToFile_(streamToFile)
        , deadlineAt_(std::move(deadlineAt)) {}

    void start(QNetworkReply* reply) {
        reply_ = reply;
        // Without a bound the stack reads the whole body into memory when the network outpaces this thread.
        reply->setReadBufferSize(replyReadBuffer);
        lastActivity_ = clock_.now();
        const auto self = shared_from_this();
        QObject::connect(reply, &QNetworkReply::requestSent, reply, [self] { self->touch(); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [self] { self->onHead(); });
        QObject::connect(reply, &QIODevice::readyRead, reply, [self] { self->onData(); });
        QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                         [self](const QList<QSslError>& errors) { self->sslErrors_ += errors; });
        QObject::connect(reply, &QNetworkReply::finished, reply, [self] { self->onFinished(); });
        QObject::connect(reply, &QObject::destroyed, [self] {
            if (self->outcome_)
                return;
            self->settleFailure({Kind::cancelled, QStringLiteral("The request was dropped"), self->request_.info});
            self->resume();
        });
        armNext(request_.timeout, lastActivity_);
        if (request_.cancelToken) {
            // Runs at once when the token is already cancelled.
            cancelSubscription_ = request_.cancelToken->onCancel([weak = weak_from_this()] {
                if (const auto hop = weak.lock())
                    hop->fail({Kind::cancelled, QStringLiteral("The request was cancelled"), hop->request_.info});
            });
        }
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

    void arm(std::chrono::milliseconds delay) {
        timer_ = clock_.schedule(delay, [weak = weak_from_this()] {
            if (const auto hop = weak.lock())
                hop->onTimer();
        });
    }

    void touch() {
        sent_ = true;
        lastActivity_ = clock_.now();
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
            fail(errorWith(sent_ ? Kind::receiveTimeout : Kind::connectTimeout,
                           u"The request took longer than " % secondsText(request_.totalDeadline) % u" in total"),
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

    // 204 and 304 answers carry no body whatever length they state.
    bool hasBody() const { return head_.statusCode != 204 && head_.statusCode != 304; }

    bool isSuccess() const { return head_.statusCode && *head_.statusCode >= 200 && *head_.statusCode <= 299; }

    void onHead() {
        touch();
        if (headSeen_ || !reply_)
            return;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        headSeen_ = true;
        head_.statusCode = status.toInt();
        for (const auto& [name, value] : reply_->rawHeaderPairs())
            head_.headers.emplaceBack(name, value);
        // The stack drops every header of an answer past its header limits (more than 100, or one far too long),
        // the length included: what follows could not be framed or judged. (An answer without any header at all,
        // which no real server sends, looks the same and is refused too.)
        if (head_.headers.isEmpty()) {
            fail(errorWith(Kind::other, QStringLiteral("The response headers could not be read"),
                           HttpErrorCause{CauseType::protocol, QStringLiteral("Invalid HTTP response headers")}));
            return;
        }
        // A redirect is followed without reading its body, however long the server makes it.
        if (isRedirectStatus(*head_.statusCode) && reply_->hasRawHeader("location")) {
            reply_->abort(); // finishes the reply, which settles as the redirect
            return;
        }
        if (isSuccess()) {
            // A declared length past the limit is refused before a byte of the body is read.
            if (const auto declared = declaredLength(); declared && *declared > request_.maxBody) {
                fail(tooLarge(request_.maxBody));
                return;
            }
        }
        if (streamToFile_ && isSuccess()) {
            file_ = std::make_unique<QSaveFile>(request_.filePath);
            if (!file_->open(QIODevice::WriteOnly)) {
                const QString reason = file_->errorString();
                file_.reset();
                fail(errorWith(Kind::other, QStringLiteral("The file could not be written"),
                               HttpErrorCause{CauseType::os, reason, std::nullopt}));
                return;
            }
            total_ = progressTotalOf(head_);
        }
    }

    // The content length of an uncompressed body; none when the stack decodes the body or no length came.
    std::optional<qint64> declaredLength() const {
        const qint64 total = progressTotalOf(head_);
        return total < 0 ? std::nullopt : std::optional<qint64>(total);
    }

    void onData() {
        touch();
        if (outcome_ || !reply_)
            return;
        onHead();
        // An aborted reply (a redirect followed early) has nothing more to read.
        if (outcome_ || pendingError_ || !reply_->isOpen())
            return;
        const QByteArray chunk = reply_->readAll();
        if (chunk.isEmpty())
            return;
        bodyBytes_ += chunk.size();
        if (isSuccess() && bodyBytes_ > request_.maxBody) {
            fail(tooLarge(request_.maxBody));
            return;
        }
        if (file_) {
            if (file_->write(chunk) != chunk.size()) {
                const QString reason = file_->errorString();
                fail(errorWith(Kind::other, QStringLiteral("The file could not be written"),
                               HttpErrorCause{CauseType::os, reason, osErrorOf(ENOSPC)}));
                return;
            }
            received_ += chunk.size();
            if (request_.onReceiveProgress)
                request_.onReceiveProgress(received_, total_);
            return;
        }
        if (isSuccess()) {
            memory_ += chunk;
            return;
        }
        // A refused answer: its first bytes are kept for the error, and reading stops there.
        memory_ += QByteArrayView(chunk).first(std::min(chunk.size(), maxErrorBody - memory_.size()));
        if (memory_.size() >= maxErrorBody)
            fail(refusal());
    }

    HttpRequestError refusal() {
        head_.body = memory_;
        return errorWith(Kind::badResponse, u"HTTP status " % QString::number(head_.statusCode.value_or(0)));
    }

    // beforeAnswer: nothing of an answer came (through a proxy: the proxy was not reached).
    void fail(HttpRequestError error, bool beforeAnswer = false) {
        if (outcome_ || pendingError_)
            return;
        pendingUnreached_ = beforeAnswer;
        pendingError_ = std::move(error);
        if (reply_)
            reply_->abort(); // finishes the reply, which settles
        else {
            settleFailure(std::move(*pendingError_), pendingUnreached_);
            resume();
        }
    }

    void onFinished() {
        if (outcome_)
            return;
        if (!pendingError_)
            onData();
        timer_.reset();
        QNetworkReply* reply = reply_;
        if (pendingError_) {
            settleFailure(std::move(*pendingError_), pendingUnreached_);
        } else if (headSeen_ && isRedirectStatus(*head_.statusCode) && reply->hasRawHeader("location")) {
            HopOutcome outcome;
            outcome.response = head_;
            outcome.redirectTo = QUrl::fromEncoded(reply->rawHeader("location"));
            settle(std::move(outcome));
        } else if (headSeen_ && !isSuccess()) {
            settleFailure(refusal());
        } else if (reply->error() != QNetworkReply::NoError || !headSeen_) {
            settleFailure(networkError(reply->error()), !headSeen_ && isConnectionFailure(reply->error()));
        } else if (const auto declared = declaredLength(); declared && hasBody() && *declared != bodyBytes_) {
            settleFailure(errorWith(Kind::other, QStringLiteral("The body did not end as its length says"),
                                    HttpErrorCause{CauseType::protocol, QStringLiteral("Body length mismatch")}));
        } else if (file_ && !file_->commit()) {
            const QString reason = file_->errorString();
            file_.reset();
            settleFailure(errorWith(Kind::other, QStringLiteral("The file could not be written"),
                                    HttpErrorCause{CauseType::os, reason, std::nullopt}));
        } else {
            HopOutcome outcome;
            outcome.response = head_;
            if (!file_)
                outcome.response.body = memory_;
            settle(std::move(outcome));
        }
        // Still inside the reply's own signal: its connections go with it, on the event loop's next turn.
        if (reply)
            reply->deleteLater();
        reply_ = nullptr;
        resume();
    }

    // The peer (or the proxy in front of it) could not be reached or went away before answering.
    static bool isConnectionFailure(QNetworkReply::NetworkError error) {
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::UnknownProxyError:
            return true;
        default:
            return false;
        }
    }

    // Own texts only: the stack's error strings hold the whole URL.
    HttpRequestError networkError(QNetworkReply::NetworkError error) const {
        const auto socket = [&](QString message, std::optional<int> code = std::nullopt) {
            std::optional<HttpErrorCause::OsError> os;
            if (code)
                os = osErrorOf(*code);
            return errorWith(Kind::connectionError, message, HttpErrorCause{CauseType::socket, message, os});
        };
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return socket(QStringLiteral("Connection refused"), ECONNREFUSED);
        case QNetworkReply::RemoteHostClosedError:
            if (headSeen_)
                return socket(QStringLiteral("Connection closed before the body ended"));
            return socket(QStringLiteral("Connection closed by the server"));
        case QNetworkReply::HostNotFoundError:
            return socket(u"Failed host lookup: '" % request_.url.host() % u'\'');
        case QNetworkReply::TimeoutError:
            return errorWith(
                Kind::connectTimeout, QStringLiteral("The connection timed out"),
                HttpErrorCause{CauseType::socket, QStringLiteral("Connection timed out"), osErrorOf(ETIMEDOUT)});
        case QNetworkReply::OperationCanceledError:
            return errorWith(Kind::cancelled, QStringLiteral("The request was cancelled"));
        case QNetworkReply::SslHandshakeFailedError:
            if (!sslErrors_.isEmpty())
                return errorWith(Kind::badCertificate, sslErrors_.first().errorString(),
                                 HttpErrorCause{CauseType::certificate, sslErrors_.first().errorString()});
            return errorWith(Kind::connectionError, QStringLiteral("The TLS handshake failed"),
                             HttpErrorCause{CauseType::handshake, QStringLiteral("Handshake error")});
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return socket(QStringLiteral("Network is unreachable"), ENETUNREACH);
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            return socket(QStringLiteral("The local proxy could not be reached"));
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return errorWith(Kind::connectionError, QStringLiteral("The local proxy refused the credentials"),
                             HttpErrorCause{CauseType::protocol, QStringLiteral("Proxy authentication required")});
        case QNetworkReply::UnknownNetworkError:
            return socket(QStringLiteral("Network error"));
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::ProtocolInvalidOperationError:
        case QNetworkReply::ProtocolFailure:
        case QNetworkReply::InsecureRedirectError:
        case QNetworkReply::TooManyRedirectsError:
            return errorWith(Kind::other, QStringLiteral("The server broke the HTTP protocol"),
                             HttpErrorCause{CauseType::protocol, QStringLiteral("Invalid HTTP response")});
        case QNetworkReply::UnknownContentError:
            // The stack's decompression guard: the body inflates far beyond what was sent.
            if (head_.header("content-encoding"))
                return errorWith(Kind::other, QStringLiteral("The response decompresses beyond the limit"),
                                 HttpErrorCause{CauseType::limit, QStringLiteral("Decompression limit exceeded")});
            break;
        default:
            break;
        }
        return errorWith(Kind::other, u"Network error " % QString::number(static_cast<int>(error)));
    }

    void settleFailure(HttpRequestError error, bool proxyUnreachable = false) {
        HopOutcome outcome;
        outcome.failure = HttpExchangeFailure{std::move(error), proxyUnreachable};
        settle(std::move(outcome));
    }

    void settle(HopOutcome outcome) {
        if (outcome_)
            return;
        if (outcome.failure && file_)
            file_->cancelWriting();
        file_.reset();
        timer_.reset();
        cancelSubscription_.cancel();
        outcome_ = std::move(outcome);
    }

    void resume() {
        if (outcome_)
            if (auto waiter = std::exchange(waiter_, {}))
                waiter.resume();
    }

    const HttpExchangeRequest request_;
    platform::Clock& clock_;
    const bool streamToFile_;
    const std::optional<QDateTime> deadlineAt_;
    bool pendingUnreached_ = false;
    qint64 bodyBytes_ = 0;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<platform::TimerHandle> timer_;
    platform::Subscription cancelSubscription_;
    bool sent_ = false;
    QDateTime lastActivity_;
    std::optional<HttpRequestError> pendingError_;
    bool headSeen_ = false;
    HttpResponse head_;
    std::unique_ptr<QSaveFile> file_;
    qint64 received_ = 0;
    qint64 total_ = -1;
    QByteArray memory_;
    QList<QSslError> sslErrors_;
    std::optional<HopOutcome> outcome_;
    std::coroutine_handle<> waiter_;
};

QNetworkRequest makeRequest(const QUrl& url, const HttpHeaders& headers) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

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

QCoro::Task<std::expected<HttpResponse, HttpExchangeFailure>>
runHttpExchange(QNetworkAccessManager& manager, HttpExchangeRequest request, platform::Clock& clock) {
    QPointer<QNetworkAccessManager> alive(&manager);
    QUrl url = request.url;
    HttpHeaders headers = request.headers;
    std::optional<QDateTime> deadlineAt;
    if (request.totalDeadline.count() > 0)
        deadlineAt = clock.now().addMSecs(request.totalDeadline.count());
    for (int redirects = 0;; ++redirects) {
        HttpExchangeRequest hopRequest = request;
        hopRequest.url = url;
        auto hop = std::make_shared<Hop>(std::move(hopRequest), clock, !request.filePath.isEmpty(), deadlineAt);
        if (!alive)
            co_return std::unexpected(
                HttpExchangeFailure{{Kind::cancelled, QStringLiteral("The request was dropped"), request.info}});
        hop->start(manager.get(makeRequest(url, headers)));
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
