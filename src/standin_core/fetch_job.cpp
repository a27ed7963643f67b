/*
 * Fetches one URL with a plain HTTP/1.1 GET over a TCP or TLS socket and follows redirects. start
 * creates the job, get opens a socket for each hop, and sendRequest writes the request once that
 * socket is ready. Incoming bytes go through the reader until onAnswer either calls get for the
 * next hop or builds the response. Success and failure both end in finish, whose flag lets the
 * callback run only once. One deadline covers all hops.
 */
#include "fetch_job.h"

#include "utf8_text.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>

namespace standin {

namespace {

// Limits the body of a single hop, since get empties body_ each time.
constexpr qint64 kMaxResponseBytes = 32 << 20;
// After five followed redirects, a sixth is not an error: onAnswer returns that redirect itself as
// the response.
constexpr int kMaxRedirects = 5;

// Other 3xx codes, such as 304, go to the caller as ordinary answers.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// onSocketError deals with a remote close and with rejected certificates before it comes here, so
// the TLS cases stand for the remaining handshake and setup failures.
kcore::FetchUrlError fetchError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return kcore::FETCH_URL_ERROR_REFUSED;
    case QAbstractSocket::RemoteHostClosedError:
        return kcore::FETCH_URL_ERROR_RESET;
    case QAbstractSocket::HostNotFoundError:
        return kcore::FETCH_URL_ERROR_DNS;
    case QAbstractSocket::SocketTimeoutError:
        return kcore::FETCH_URL_ERROR_TIMEOUT;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return kcore::FETCH_URL_ERROR_TLS;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
        return kcore::FETCH_URL_ERROR_UNREACHABLE;
    default:
        return kcore::FETCH_URL_ERROR_OTHER;
    }
}

// Why the reader refused an answer.
std::string readerFailure(HttpResponseReader::Error error) {
    switch (error) {
    case HttpResponseReader::Error::badHead:
        return "the response headers could not be read";
    case HttpResponseReader::Error::badFraming:
        return "the response's length or transfer coding cannot frame a body";
    case HttpResponseReader::Error::badChunk:
        return "the chunked body is malformed";
    case HttpResponseReader::Error::cutShort:
    case HttpResponseReader::Error::none:
        break;
    }
    return "the connection closed before the body ended";
}

// Where a redirect leads, or nothing when its Location is unusable. Control characters are refused outright: a
// line break there must never reach the next request.
std::optional<QUrl> redirectTarget(const QUrl& from, const QByteArray& location) {
    if (location.isEmpty() ||
        std::ranges::any_of(location, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return std::nullopt;
    return fetchableUrl(from.resolved(QUrl::fromEncoded(location)));
}

QByteArray requestHead(const QUrl& url, const QByteArray& userAgent) {
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // A colon here means an IPv6 address, which needs brackets so that its own colons are not read
    // as the start of a port.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    // The request line needs at least "/", even when the URL has no path. The fragment is not
    // sent.
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    // The body goes back as the server sent it, so its headers describe the bytes the caller gets (identity).
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: " + userAgent +
           "\r\nAccept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
}

} // namespace

// A URL without a port reports -1 and passes; only an explicit port 0 is refused.
std::optional<QUrl> fetchableUrl(const QUrl& url) {
    const auto scheme = url.scheme();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty() || url.port() == 0)
        return std::nullopt;
    return url;
}

// The job is a child of the owner and otherwise deletes itself in finish, so the caller gets no
// handle. If the deadline has already passed, done runs before start returns.
void FetchJob::start(QObject& owner, Request request, Done done) {
    auto* job = new FetchJob(owner, std::move(request), std::move(done));
    // Rounded up, so that 0.4 ms left becomes 1 ms instead of counting as already expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(job->request_.deadline -
                                                                   std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return job->fail({kcore::FETCH_URL_ERROR_TIMEOUT, "the request timed out"});
    // The job is the timer's context, so a job deleted earlier is not called back.
    QTimer::singleShot(left, job, [job] { job->fail({kcore::FETCH_URL_ERROR_TIMEOUT, "the request timed out"}); });
    job->get(job->request_.url);
}

FetchJob::FetchJob(QObject& owner, Request request, Done done)
    : QObject(&owner)
    , request_(std::move(request))
    , done_(std::move(done)) {}

void FetchJob::get(const QUrl& url) {
    // Everything that belongs to one hop is reset here, while the redirect count carries over.
    dropSocket();
    url_ = url;
    reader_ = HttpResponseReader();
    headChecked_ = false;
    body_.clear();
    const auto host = url.host();
    const bool https = url.scheme() == u"https";
    if (https) {
        auto* tls = new QSslSocket(this);
        tls->setSslConfiguration(request_.tls);
        // The certificate is checked against the name in the URL, even when the connection is
        // later made to a bare address.
        tls->setPeerVerifyName(host);
        connect(tls, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
            // Keeps the first certificate error, because the socket error that follows says only
            // that the handshake failed. onSocketError uses this text to tell the two apart.
            if (certificateError_.empty() && !errors.isEmpty())
                certificateError_ = errors.front().errorString().toStdString();
        });
        // Waits for encrypted rather than connected, so the request is not written before the
        // handshake is done.
        connect(tls, &QSslSocket::encrypted, this, &FetchJob::sendRequest);
        socket_ = tls;
    } else {
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, &FetchJob::sendRequest);
    }
    socket_->setProxy(QNetworkProxy::NoProxy); // the core fetches directly, whatever the environment says
    connect(socket_, &QTcpSocket::readyRead, this, &FetchJob::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &FetchJob::onClosed);
    connect(socket_, &QTcpSocket::errorOccurred, this, &FetchJob::onSocketError);
    // Only hops reached by a redirect are checked; the first URL is the caller's own choice.
    const bool checked = redirects_ > 0 && request_.redirectAllowed;
    // An address written as a literal needs no lookup, but it still goes through connectTo so that
    // a redirect to it is checked.
    if (const QHostAddress literal(host); !literal.isNull())
        return connectTo({literal}, checked);
    // With nothing to check and no resolver of the caller's, Qt does the lookup itself as part of
    // connecting.
    if (!checked && !request_.resolver) {
        const auto port = static_cast<quint16>(url.port(https ? 443 : 80));
        if (https)
            return static_cast<QSslSocket*>(socket_)->connectToHostEncrypted(host, port);
        return socket_->connectToHost(host, port);
    }
    // The socket is the lookup's context: a request dropped first never hears of it.
    auto done = [this, checked](const QList<QHostAddress>& addresses) { connectTo(addresses, checked); };
    if (request_.resolver)
        request_.resolver(host, socket_, std::move(done));
    else
        QHostInfo::lookupHost(host, socket_, [done](const QHostInfo& info) { done(info.addresses()); });
}

// The address checked is the one connected to, so a second lookup cannot lead elsewhere; the name stays in "Host"
// and in the TLS checks.
void FetchJob::connectTo(const QList<QHostAddress>& found, bool checked) {
    // An answer to a lookup may come when the job has ended or has no socket any more.
    if (finished_ || !socket_)
        return;
    if (found.isEmpty())
        return fail({kcore::FETCH_URL_ERROR_DNS, "the host name was not found: " + url_.host().toStdString()});
    QList<QHostAddress> addresses = found;
    // Puts IPv4 first and keeps the order within each family: v6a, v4a, v6b, v4b becomes v4a, v4b,
    // v6a, v6b. Only one address is tried, so this order decides which.
    std::ranges::stable_partition(addresses, [](const QHostAddress& address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    // A checked hop takes the first address the predicate allows. Without a check the first one is
    // used, and it exists because an empty list was handled above.
    const auto address = checked ? std::ranges::find_if(addresses, request_.redirectAllowed) : addresses.begin();
    if (address == addresses.end())
        return fail({kcore::FETCH_URL_ERROR_OTHER, "the server redirected to a local address"});
    const bool https = url_.scheme() == u"https";
    const auto port = static_cast<quint16>(url_.port(https ? 443 : 80));
    if (https)
        return static_cast<QSslSocket*>(socket_)->connectToHostEncrypted(address->toString(), port, url_.host());
    socket_->connectToHost(*address, port);
}

void FetchJob::sendRequest() {
    socket_->write(requestHead(url_, request_.userAgent));
}

void FetchJob::onReadyRead() {
    const QByteArray bytes = socket_->readAll();
    // Appends first and then reports whether the body is still within the limit, so body_ can end
    // up over it; the loop below tests for that.
    const auto sink = [this](QByteArrayView part) {
        body_.append(part);
        return body_.size() <= kMaxResponseBytes;
    };
    qsizetype at = 0;
    while (!finished_ && at < bytes.size() && !reader_.isDone() && reader_.error() == HttpResponseReader::Error::none) {
        const auto taken = reader_.feed(QByteArrayView(bytes).sliced(at), sink);
        at += taken;
        // Runs once per hop, as soon as the headers are complete, so that a declared length over
        // the limit is refused without reading the body. A body with no declared length is
        // measured as it arrives.
        if (reader_.hasHead() && !headChecked_) {
            headChecked_ = true;
            if (reader_.declaredLength().value_or(0) > kMaxResponseBytes)
                return fail({kcore::FETCH_URL_ERROR_TOO_LARGE, "the response exceeds 32 MiB"});
        } else if (taken == 0) {
            // The reader took nothing and has no new head to show, so another round would repeat
            // forever.
            break;
        }
        // Tested before the reader's own error, so an oversized body is reported as too large
        // whatever the reader makes of being stopped.
        if (body_.size() > kMaxResponseBytes)
            return fail({kcore::FETCH_URL_ERROR_TOO_LARGE, "the response exceeds 32 MiB"});
    }
    if (finished_)
        return;
    if (reader_.error() != HttpResponseReader::Error::none)
        return fail({kcore::FETCH_URL_ERROR_OTHER, readerFailure(reader_.error())});
    if (reader_.isDone())
        onAnswer();
}

void FetchJob::onClosed() {
    // One close can be reported twice, by disconnected and by errorOccurred, so a finished job or
    // a complete answer is left alone.
    if (finished_ || reader_.isDone())
        return;
    // Bytes can still be waiting when the close is reported; without reading them first, a
    // complete answer could look cut off.
    if (socket_->bytesAvailable() > 0)
        onReadyRead();
    if (finished_ || reader_.isDone())
        return;
    // Tells the reader that no more bytes will come. Only now can it tell a body that ends with
    // the connection from one that was cut short.
    reader_.close();
    if (!reader_.isDone()) {
        if (!reader_.hasHead())
            return fail({kcore::FETCH_URL_ERROR_RESET, "the server closed the connection without an answer"});
        const auto error = reader_.error();
        return fail({error == HttpResponseReader::Error::cutShort ? kcore::FETCH_URL_ERROR_RESET
                                                                   : kcore::FETCH_URL_ERROR_OTHER,
                     error == HttpResponseReader::Error::cutShort
                         ? "the connection closed after " + std::to_string(body_.size()) + " bytes of the body"
                         : readerFailure(error)});
    }
    onAnswer();
}

void FetchJob::onSocketError(QAbstractSocket::SocketError error) {
    if (finished_)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError)
        return onClosed(); // the end of a body read up to the close, or a cut: the reader knows which
    // Needs the text saved from sslErrors; a handshake that failed for another reason falls
    // through to the plain TLS code.
    if (error == QAbstractSocket::SslHandshakeFailedError && !certificateError_.empty())
        return fail({kcore::FETCH_URL_ERROR_CERTIFICATE, certificateError_});
    fail({fetchError(error), socket_->errorString().toStdString()});
}

void FetchJob::onAnswer() {
    const auto& head = reader_.head();
    const auto location = std::ranges::find_if(head.headers, [](const auto& header) {
        return header.first.compare("Location", Qt::CaseInsensitive) == 0;
    });
    // A redirect status without a Location header is not followed and is returned as it is.
    if (isRedirect(head.status) && location != head.headers.end() && redirects_ < kMaxRedirects) {
        const auto target = redirectTarget(url_, location->second.trimmed());
        if (!target)
            return fail({kcore::FETCH_URL_ERROR_OTHER, "the server redirected to an unusable location"});
        // Going from http to https is allowed; only the step down to an unencrypted connection is
        // refused.
        if (url_.scheme() == u"https" && target->scheme() == u"http")
            return fail({kcore::FETCH_URL_ERROR_OTHER, "the server redirected from https to plain http"});
        ++redirects_;
        // target is a value of its own, so get may replace the reader that location points into.
        return get(*target);
    }
    kcore::FetchUrlResponse response;
    response.set_status_code(head.status);
    for (const auto& [name, value] : head.headers) {
        auto* header = response.add_headers();
        // Header bytes can be in any encoding, while protobuf string fields need valid UTF-8.
        // Names are lower-cased, so callers can compare them directly.
        header->set_name(validUtf8(name.toLower().toStdString()));
        header->set_value(validUtf8(value.toStdString()));
    }
    response.set_body(body_.toStdString());
    finish(std::move(response));
}

void FetchJob::dropSocket() {
    if (!socket_)
        return;
    // Disconnected first, because abort can emit signals that would lead back into onClosed.
    // deleteLater is used since this often runs inside a signal of that same socket.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
}

void FetchJob::fail(const Failure& failure) {
    kcore::FetchUrlResponse response;
    response.set_error(failure.code);
    response.set_error_detail(validUtf8(failure.detail));
    finish(std::move(response));
}

void FetchJob::finish(kcore::FetchUrlResponse response) {
    if (finished_)
        return;
    // Set before the callback runs, so that a late timer or socket event finds the job finished
    // and does nothing.
    finished_ = true;
    dropSocket();
    done_(std::move(response));
    // Deferred, because the call may have come from a signal of the job's own socket and the code
    // further up the stack still uses the job.
    deleteLater();
}

} // namespace standin
