#include "fetch_job.h"

#include "utf8_text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QTimer>
#include <algorithm>

namespace standin {

namespace {

constexpr qint64 kMaxResponseBytes = 32 << 20;
constexpr int kMaxRedirects = 5;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Errors of the exchange itself. Qt reports HTTP statuses such as 404 or 500 as errors too, but for FetchUrl those
// are answers: the status, headers and body go back to the caller.
bool transportFailed(QNetworkReply::NetworkError error) {
    return (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError) ||
           error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

kcore::FetchUrlError fetchError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return kcore::FETCH_URL_ERROR_REFUSED;
    case QNetworkReply::RemoteHostClosedError:
        return kcore::FETCH_URL_ERROR_RESET;
    case QNetworkReply::HostNotFoundError:
        return kcore::FETCH_URL_ERROR_DNS;
    case QNetworkReply::TimeoutError:
        return kcore::FETCH_URL_ERROR_TIMEOUT;
    case QNetworkReply::SslHandshakeFailedError:
        return kcore::FETCH_URL_ERROR_TLS;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return kcore::FETCH_URL_ERROR_UNREACHABLE;
    default:
        return kcore::FETCH_URL_ERROR_OTHER;
    }
}

// Where a redirect leads, or nothing when its Location is unusable. Control characters are refused outright: a
// line break there must never reach the next request.
std::optional<QUrl> redirectTarget(const QUrl& from, const QByteArray& location) {
    if (location.isEmpty() ||
        std::ranges::any_of(location, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return std::nullopt;
    return fetchableUrl(from.resolved(QUrl::fromEncoded(location)));
}

} // namespace

std::optional<QUrl> fetchableUrl(const QUrl& url) {
    const auto scheme = url.scheme();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty() || url.port() == 0)
        return std::nullopt;
    return url;
}

void FetchJob::start(QNetworkAccessManager& network, Request request, Done done) {
    auto* job = new FetchJob(network, std::move(request), std::move(done));
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(job->request_.deadline -
                                                                   std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return job->fail({kcore::FETCH_URL_ERROR_TIMEOUT, "the request timed out"});
    QTimer::singleShot(left, job, [job] { job->abortWith({kcore::FETCH_URL_ERROR_TIMEOUT, "the request timed out"}); });
    job->get(job->request_.url);
}

FetchJob::FetchJob(QNetworkAccessManager& network, Request request, Done done)
    : QObject(&network)
    , network_(network)
    , request_(std::move(request))
    , done_(std::move(done)) {}

void FetchJob::get(const QUrl& url) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromUtf8(request_.userAgent));
    request.setRawHeader("Accept", "*/*");
    // The body goes back as the server sent it, and the headers describe that body (Qt would otherwise ask for
    // gzip and unpack it, leaving Content-Encoding and Content-Length telling of bytes the caller never sees).
    request.setRawHeader("Accept-Encoding", "identity");
    // Redirects are checked here; cookies are neither sent nor kept between fetches.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setSslConfiguration(request_.tls);
    body_.clear();
    reply_ = network_.get(request);
    reply_->setParent(this);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &FetchJob::onMetaData);
    connect(reply_, &QNetworkReply::readyRead, this, &FetchJob::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &FetchJob::onFinished);
    connect(reply_, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        if (certificateError_.empty() && !errors.isEmpty())
            certificateError_ = errors.front().errorString().toStdString();
    });
}

void FetchJob::onMetaData() {
    bool known = false;
    const auto length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > kMaxResponseBytes)
        abortWith({kcore::FETCH_URL_ERROR_TOO_LARGE, "the response exceeds 32 MiB"});
}

void FetchJob::onReadyRead() {
    body_.append(reply_->readAll());
    if (body_.size() > kMaxResponseBytes)
        abortWith({kcore::FETCH_URL_ERROR_TOO_LARGE, "the response exceeds 32 MiB"});
}

void FetchJob::abortWith(Failure failure) {
    if (finished_ || failure_)
        return;
    failure_ = std::move(failure);
    if (reply_ && !reply_->isFinished())
        reply_->abort(); // finishes the reply at once, which reports failure_
    if (!finished_)
        fail(*failure_);
}

void FetchJob::onFinished() {
    if (finished_)
        return;
    if (failure_)
        return fail(*failure_);
    const auto error = reply_->error();
    if (error == QNetworkReply::SslHandshakeFailedError && !certificateError_.empty())
        return fail({kcore::FETCH_URL_ERROR_CERTIFICATE, certificateError_});
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status <= 0 || transportFailed(error))
        return fail({fetchError(error), reply_->errorString().toStdString()});
    body_.append(reply_->readAll());
    if (body_.size() > kMaxResponseBytes)
        return fail({kcore::FETCH_URL_ERROR_TOO_LARGE, "the response exceeds 32 MiB"});
    if (isRedirect(status) && reply_->hasRawHeader("Location") && redirects_ < kMaxRedirects) {
        const auto target = redirectTarget(reply_->url(), reply_->rawHeader("Location"));
        if (!target)
            return fail({kcore::FETCH_URL_ERROR_OTHER, "the server redirected to an unusable location"});
        ++redirects_;
        reply_->disconnect(this);
        reply_->deleteLater();
        reply_ = nullptr;
        return get(*target);
    }
    // Qt takes a connection closed in the middle of a body for its end; a body shorter than announced is a failure.
    bool announced = false;
    const auto length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    if (announced && status != 204 && status != 304 && body_.size() < length)
        return fail({kcore::FETCH_URL_ERROR_RESET, "the connection closed after " + std::to_string(body_.size()) +
                                                       " of " + std::to_string(length) + " announced bytes"});
    kcore::FetchUrlResponse response;
    response.set_status_code(status);
    for (const auto& [name, value] : reply_->rawHeaderPairs()) {
        auto* header = response.add_headers();
        header->set_name(validUtf8(name.toLower().toStdString()));
        header->set_value(validUtf8(value.toStdString()));
    }
    response.set_body(body_.toStdString());
    finish(std::move(response));
}

void FetchJob::fail(const Failure& failure) {
    kcore::FetchUrlResponse response;
    response.set_error(failure.code);
    response.set_error_detail(validUtf8(failure.detail));
    finish(std::move(response));
}

void FetchJob::finish(kcore::FetchUrlResponse response) {
    finished_ = true;
    if (reply_)
        reply_->disconnect(this);
    done_(std::move(response));
    deleteLater();
}

} // namespace standin
