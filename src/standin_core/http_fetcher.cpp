#include "http_fetcher.h"

#include "core/http_client/local_address.h"
#include "fetch_job.h"
#include "utf8_text.h"

#include <QSslCertificate>
#include <QThread>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace standin {

namespace {

using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

constexpr auto kPoll = 250ms;
// How long past its own deadline a caller waits for the Qt thread before it gives up on the answer.
constexpr auto kHandOverGrace = 2s;
constexpr auto kStopWait = 5s;

// Where a finished job leaves its answer for the waiting caller; shared, since either side may leave first.
struct Pending {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<kcore::FetchUrlResponse> response;
};

kcore::FetchUrlResponse failure(kcore::FetchUrlError code, const std::string& detail) {
    kcore::FetchUrlResponse response;
    response.set_error(code);
    response.set_error_detail(validUtf8(detail));
    return response;
}

QSslConfiguration trustAnchors() {
    auto configuration = QSslConfiguration::defaultConfiguration();
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
        configuration.setCaCertificates(QSslCertificate::fromPath(QString::fromLocal8Bit(file), QSsl::Pem));
    return configuration;
}

} // namespace

HttpFetcher::HttpFetcher(NameResolver resolver)
    : thread_(std::make_unique<QThread>())
    , tls_(trustAnchors())
    , resolver_(std::move(resolver)) {
    thread_->setObjectName(QStringLiteral("http-fetch"));
    thread_->start();
    jobs_ = new QObject;
    jobs_->moveToThread(thread_.get());
}

HttpFetcher::~HttpFetcher() {
    // Jobs are children of jobs_ and go with it, on their own thread, at the latest when that thread ends.
    jobs_->deleteLater();
    thread_->quit();
    if (!thread_->wait(QDeadlineTimer(kStopWait)))
        (void)thread_.release(); // stuck in the network stack: leave it to the process's end rather than crash
}

kcore::FetchUrlResponse HttpFetcher::fetch(const std::string& url, const std::string& userAgent,
                                           std::chrono::milliseconds timeout,
                                           const std::function<bool()>& cancelled) {
    // Line breaks or blanks would let the caller write its own request lines.
    if (url.find_first_of("\r\n \t") != std::string::npos || userAgent.find_first_of("\r\n") != std::string::npos)
        return failure(kcore::FETCH_URL_ERROR_OTHER, "the URL or user agent holds line breaks or blanks");
    const auto target = fetchableUrl(QUrl(QString::fromStdString(url)));
    if (!target)
        return failure(kcore::FETCH_URL_ERROR_OTHER, "unsupported URL: " + url);

    const auto deadline = Clock::now() + timeout;
    auto pending = std::make_shared<Pending>();
    FetchJob::Request request{*target, QByteArray::fromStdString(userAgent), deadline, tls_, {}, resolver_};
    // A server the user names by a public name must not lead this fetch into the user's own machine or networks.
    if (!namesLocalHost(target->host()))
        request.redirectAllowed = [](const QHostAddress& address) { return !isLocalAddress(address); };
    QMetaObject::invokeMethod(
        jobs_,
        [jobs = jobs_, request = std::move(request), pending]() mutable {
            FetchJob::start(*jobs, std::move(request), [pending](kcore::FetchUrlResponse response) {
                const std::lock_guard lock(pending->mutex);
                pending->response = std::move(response);
                pending->ready.notify_all();
            });
        },
        Qt::QueuedConnection);

    std::unique_lock lock(pending->mutex);
    const auto giveUp = deadline + kHandOverGrace;
    while (!pending->response) {
        if (Clock::now() >= giveUp)
            return failure(kcore::FETCH_URL_ERROR_TIMEOUT, "the request timed out");
        if (cancelled && cancelled())
            return failure(kcore::FETCH_URL_ERROR_OTHER, "the call was cancelled");
        pending->ready.wait_until(lock, std::min(giveUp, Clock::now() + kPoll));
    }
    return std::move(*pending->response);
}

} // namespace standin
