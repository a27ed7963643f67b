/*
 * Sends GET requests, keeping the body in memory or writing it to a file, and prefers the local
 * proxy. Both public calls build a Call with prepare, add their options and hand it to send, which
 * probes the proxy port once and then repeats sendOnce as the retry policy permits. sendOnce may
 * run a proxied exchange and then a direct one; it returns failures as values, which send throws.
 * The client can be destroyed while a request is suspended, so send and sendOnce test a QPointer
 * before they use members again.
 */
#include "core/http_client/app_http_client.h"

#include "async/delay.h"
#include "core/http_client/http_retry_policy.h"
#include "core/http_client/local_address.h"
#include "core/http_client/port_probe.h"
#include "core/utils/json_reading_async.h"

#include <QNetworkProxy>
#include <QPointer>

namespace {

using Kind = HttpRequestError::Kind;

// Outside input: nesting deeper than this is refused rather than followed.
constexpr int maxJsonDepth = 256;

// The body is already bounded by the download; only its nesting is limited here.
std::optional<nlohmann::ordered_json> parseJson(const QByteArray& bytes) {
    // The size limit is the body's own length, so it cannot refuse anything here. A parse failure
    // gives an empty result instead of an exception, which lets a caller keep the raw bytes.
    auto read = readJsonDocument(bytes, {.maxDepth = maxJsonDepth, .maxBytes = bytes.size()});
    if (!read)
        return std::nullopt;
    return std::move(*read);
}

bool isUserAgent(const QByteArray& name) {
    return name.compare("user-agent", Qt::CaseInsensitive) == 0;
}

// The error for a request whose client was destroyed while the port was being probed. It counts as
// cancelled.
HttpRequestError dropped(const HttpRequestInfo& info) {
    return {Kind::cancelled, QStringLiteral("The request was dropped"), info};
}

} // namespace

AppHttpClient::AppHttpClient(std::chrono::milliseconds timeout, QString userAgent, platform::Clock& clock)
    : InfraLogger(QStringLiteral("AppHttpClient"))
    , userAgent(std::move(userAgent))
    , timeout_(timeout)
    , clock_(clock) {}

AppHttpClient::~AppHttpClient() = default;

void AppHttpClient::setProxyPort(int port) {
    // Takes effect without touching requests in flight until their next attempt, since sendOnce
    // reads the port each time it builds a proxy.
    port_ = port;
    loggy().debug(u"setting proxy port: [" % QString::number(port) % u']');
}

QCoro::Task<bool> AppHttpClient::isPortOpen(int port) {
    return ::isPortOpen(port, clock_, probeTimeout);
}

// The first user-agent header decides. "Mozilla/5.0" alone is replaced, while "Mozilla/5.0 (X11)"
// differs from the stack's default and is kept, as the comparison covers the whole trimmed value.
// On replacement all spellings of the name are removed first, so exactly one such header remains.
HttpHeaders AppHttpClient::guardUserAgent(HttpHeaders headers, const QString& userAgent) {
    const auto first = std::ranges::find_if(headers, [](const auto& header) { return isUserAgent(header.first); });
    if (first != headers.end()) {
        const QByteArray value = first->second.trimmed();
        if (!value.isEmpty() && value != stackDefaultUserAgent)
            return headers;
    }
    headers.removeIf([](const auto& header) { return isUserAgent(header.first); });
    headers.emplaceBack(QByteArrayLiteral("User-Agent"), userAgent.toUtf8());
    return headers;
}

AppHttpClient::Call AppHttpClient::prepare(const QString& text) const {
    // Strict parsing rejects a malformed address instead of repairing it, so what is requested is
    // what the caller wrote.
    const QUrl parsed(text, QUrl::StrictMode);
    Call call;
    call.info = HttpRequestInfo{QStringLiteral("GET"), parsed};
    const QString scheme = parsed.scheme().toLower();
    // Other schemes are refused before any network work. A text such as "example.com/list" fails
    // too, having neither scheme nor host.
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        throw HttpRequestError(Kind::other, QStringLiteral("Invalid URL"), call.info, std::nullopt,
                               HttpErrorCause{HttpErrorCause::Type::format, QStringLiteral("Invalid URL")});
    call.url = parsed.adjusted(QUrl::RemoveUserInfo);
    call.headers.emplaceBack(QByteArrayLiteral("User-Agent"), userAgent.toUtf8());
    const QString userInfo = parsed.userInfo(QUrl::FullyEncoded);
    if (!userInfo.isEmpty())
        call.headers.emplaceBack(QByteArrayLiteral("authorization"), "Basic " + userInfo.toUtf8().toBase64());
    return call;
}

QCoro::Task<HttpResponse> AppHttpClient::get(QString url, HttpGetOptions options) {
    Call call = prepare(url);
    call.cancelToken = std::move(options.cancelToken);
    call.maxBytes = options.maxBytes;
    call.publicAddressesOnly = options.publicAddressesOnly;
    // Copied because the call is moved away in the next line, while a JSON error further down
    // still needs it.
    const HttpRequestInfo info = call.info;
    HttpResponse response = co_await send(std::move(call));
    // A body that is not held as bytes has nothing to decode and is returned as it came.
    const QByteArray* bytes = std::get_if<QByteArray>(&response.body);
    if (!bytes)
        co_return response;
    switch (options.responseType) {
    case HttpResponseType::bytes:
        break;
    case HttpResponseType::plain:
        response.body = QString::fromUtf8(*bytes);
        break;
    case HttpResponseType::json:
        // An empty or blank body is no JSON error: the caller gets a response without a body.
        if (bytes->trimmed().isEmpty()) {
            response.body = std::monostate{};
            break;
        }
        // A large body is read on the thread pool.
        auto reading = readJsonDocumentAsync(*bytes, {.maxDepth = maxJsonDepth, .maxBytes = bytes->size()});
        if (auto json = co_await reading) {
            response.body = std::move(json->document);
            break;
        }
        // The response goes along with the error, its body still the raw bytes, so the caller can
        // look at what was received.
        throw HttpRequestError(Kind::other, QStringLiteral("The response is not valid JSON"), info, response,
                               HttpErrorCause{HttpErrorCause::Type::format, QStringLiteral("Invalid JSON")});
    }
    co_return response;
}

QCoro::Task<HttpResponse> AppHttpClient::download(QString url, QString filePath,
                                                  std::optional<HttpCancelToken> cancelToken,
                                                  HttpDownloadOptions options) {
    Call call = prepare(url);
    call.cancelToken = std::move(cancelToken);
    call.filePath = std::move(filePath);
    call.onReceiveProgress = std::move(options.onReceiveProgress);
    call.retry = options.retry;
    call.maxBytes = options.maxBytes;
    call.deadline = options.deadline;
    call.publicRedirectsOnly = options.publicRedirectsOnly;
    try {
        // The co_await has to stand inside the try block: returning the task without awaiting it
        // would let the failure pass the handler below.
        co_return co_await send(std::move(call));
    } catch (HttpRequestError& error) {
        // The body of a refused download, decoded for whoever classifies it.
        if (error.kind == Kind::badResponse && error.response) {
            if (const auto* bytes = std::get_if<QByteArray>(&error.response->body)) {
                const QByteArray type = error.response->header("content-type").value_or(QByteArray()).trimmed();
                if (type.toLower().startsWith("text/")) {
                    // The error is caught by reference, so this change is part of what the plain
                    // `throw` below passes on. A body that is neither text nor readable JSON stays
                    // as bytes.
                    error.response->body = QString::fromUtf8(*bytes);
                } else if (auto json = parseJson(*bytes)) {
                    error.response->body = std::move(*json);
                }
            }
        }
        throw;
    }
}

QCoro::Task<HttpResponse> AppHttpClient::send(Call call) {
    // Becomes null when the client is destroyed. It must be made before the first suspension,
    // while `this` is certainly valid.
    QPointer<AppHttpClient> self(this);
    if (call.cancelToken && call.cancelToken->isCancelled())
        throw HttpRequestError(Kind::cancelled, QStringLiteral("The request was cancelled"), call.info);
    const bool proxyListening = co_await isPortOpen(port_);
    if (!self)
        throw dropped(call.info);
    // The route is settled once for all attempts: a proxy that starts to listen during the retries
    // is not used by this request, and one that stops is covered by the direct fallback in
    // sendOnce.
    const QString route = proxyListening ? bothRoute : directRoute;
    int retries = 0;
    for (;;) {
        // The call is copied into each attempt, so the next one starts from the same headers and
        // options.
        auto outcome = co_await sendOnce(route, call);
        if (outcome)
            co_return std::move(*outcome);
        HttpRequestError error = std::move(outcome.error().error);
        // An error that is not retryable, a call that asked for a single try, and a client that is
        // gone all end here with the failure just received.
        if (!self || !call.retry || !HttpRetryPolicy::isRetryable(error))
            throw error;
        // Counts retries, not sends: the first failure makes attempt 1. With a limit of 3, the
        // fourth failure makes attempt 4 and is thrown, after four sends in all.
        const int attempt = retries + 1;
        if (attempt > HttpRetryPolicy::maxRetries)
            throw error;
        retries = attempt;
        co_await platform::delay(clock_, HttpRetryPolicy::delayBefore(attempt));
        // Checked again because both can change during the wait. A cancel in that time ends the
        // request with the last failure, not with an error of kind cancelled.
        if (!self || (call.cancelToken && call.cancelToken->isCancelled()))
            throw error;
    }
}

QCoro::Task<std::expected<HttpResponse, HttpExchangeFailure>> AppHttpClient::sendOnce(QString route, Call call) {
    QPointer<AppHttpClient> self(this);
    HttpExchangeRequest request;
    request.url = call.url;
    // Applied on every attempt, so a request does not leave with an empty user agent or the
    // stack's default in place of the client's own.
    request.headers = guardUserAgent(call.headers, userAgent);
    request.filePath = call.filePath;
    request.onReceiveProgress = call.onReceiveProgress;
    request.cancelToken = call.cancelToken;
    request.timeout = timeout_;
    request.totalDeadline = call.deadline;
    request.maxBody = call.maxBytes;
    request.info = call.info;
    if (call.publicAddressesOnly || call.publicRedirectsOnly) {
        // The check is installed only when one of the two options asks for it. When both are set,
        // the stricter rule wins and every hop is checked, not just the redirects.
        request.addressAllowed = [](const QHostAddress& address) { return !isLocalAddress(address); };
        request.addressRule = call.publicAddressesOnly ? HttpExchangeRequest::AddressRule::everyHop
                                                       : HttpExchangeRequest::AddressRule::redirects;
    }
    request.resolver = resolver_;
    if (route == bothRoute) {
        // The proxy's credentials go on a copy: the direct fallback (and its redirects) never carries them.
        HttpExchangeRequest proxied = request;
        // The probe went to 127.0.0.1: the proxy is reached there too, never through a name that may resolve
        // elsewhere first.
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), static_cast<quint16>(port_));
        if (!secret_.isEmpty()) {
            proxy.setUser(proxyUser);
            proxy.setPassword(secret_);
            // A plain-HTTP request sent to the proxy as it is carries the credentials from the start. (A tunnel
            // takes them from the proxy settings above, and a refused secret fails; the exchange never writes this
            // header inside one.)
            if (request.url.scheme().compare(u"http", Qt::CaseInsensitive) == 0)
                proxied.headers.emplaceBack(QByteArrayLiteral("Proxy-Authorization"),
                                            "Basic " + (proxyUser + u':' + secret_).toUtf8().toBase64());
        }
        proxied.proxy = proxy;
        // Any failure to reach the proxy (refused, closed, silent) sends the request direct, once.
        auto outcome = co_await runHttpExchange(std::move(proxied), clock_);
        // Three cases end here: a success, a failure that came after the proxy was reached, and a
        // destroyed client, whose clock_ must not be touched again. Only an unreachable proxy goes
        // on to the direct exchange.
        if (outcome || !outcome.error().proxyUnreachable || !self)
            co_return outcome;
    }
    // Uses the untouched original request, which has neither the proxy nor its credentials. It
    // also serves the direct route, where no proxied exchange came before.
    co_return co_await runHttpExchange(request, clock_);
}
