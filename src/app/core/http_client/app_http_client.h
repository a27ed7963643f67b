#pragma once

#include "async/clock.h"
#include "core/http_client/http_cancel_token.h"
#include "core/http_client/http_exchange.h"
#include "core/logger/logger.h"
#include "core/model/http_request_error.h"
#include "core/model/http_response.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct HttpGetOptions {
    std::optional<HttpCancelToken> cancelToken = std::nullopt;
    HttpResponseType responseType = HttpResponseType::json;
    // Largest body taken (decompressed); a larger one fails as too large.
    qint64 maxBytes = maxMemoryBody;
    // true: every hop, redirects included, connects only to an address that is not this machine's or its own
    // networks' (isLocalAddress), after looking the name up; a link that leads there fails as kind other.
    bool publicAddressesOnly = false;
};

struct HttpDownloadOptions {
    // (bytes received, total); total is -1 when unknown or the body is compressed.
    std::function<void(qint64, qint64)> onReceiveProgress = {};
    // false: the request is sent once, whatever the failure.
    bool retry = true;
    // Largest file written; a larger body fails as too large and leaves no file. (An update download passes its
    // asset's declared size.)
    qint64 maxBytes = maxMemoryBody;
    // Each attempt ends by then, however slowly the body trickles in.
    std::chrono::milliseconds deadline = std::chrono::minutes(15);
    // true: the URL itself goes where it says, but every redirect connects only to an address that is not this
    // machine's or its own networks' (isLocalAddress), after looking the name up; one that leads there fails as kind
    // other. For a URL that names a public host: its server must not lead the client into the local network.
    bool publicRedirectsOnly = false;
};

// The client's own HTTP client. Each request goes through the local proxy when it listens (falling back to a
// direct connection when the proxy cannot be reached) and directly otherwise; it carries the application's user
// agent and, for a URL with user info, a Basic authorization; failures that may heal are retried up to three times.
// Every failure reaches the caller as an HttpRequestError; the client logs none of them.
class AppHttpClient : public QObject, private InfraLogger {
public:
    static inline const QString directRoute = QStringLiteral("direct");
    static inline const QString bothRoute = QStringLiteral("both");
    // The user name the local proxy expects with the secret.
    static inline const QString proxyUser = QStringLiteral("korvane");
    static constexpr std::chrono::milliseconds probeTimeout{5000};
    // A get (a subscription's inner link, the release list) ends by then, however slowly its body trickles in.
    static constexpr std::chrono::milliseconds getDeadline{std::chrono::minutes(3)};

    AppHttpClient(std::chrono::milliseconds timeout, QString userAgent,
                  platform::Clock& clock = platform::Clock::system());
    ~AppHttpClient() override;

    const QString userAgent;

    int port() const { return port_; }
    const QString& secret() const { return secret_; }
    std::chrono::milliseconds timeout() const { return timeout_; }

    void setProxyPort(int port);
    // Empty: the local proxy is used without credentials.
    void setSecret(QString secret) { secret_ = std::move(secret); }

    QCoro::Task<HttpResponse> get(QString url, HttpGetOptions options = {});
    // Streams the body into filePath; on failure or cancel no partial file is left behind.
    QCoro::Task<HttpResponse> download(QString url, QString filePath, std::optional<HttpCancelToken> cancelToken,
                                       HttpDownloadOptions options = {});

    QCoro::Task<bool> isPortOpen(int port);

    // How names are looked up where the address is checked; tests give names addresses of their own.
    void setResolver(HostResolver resolver) { resolver_ = std::move(resolver); }

    // Keeps a non-empty user agent of the caller's own; otherwise every user-agent header gives way to userAgent.
    static HttpHeaders guardUserAgent(HttpHeaders headers, const QString& userAgent);
    // The platform stack's own default user agent, which counts as none.
    static inline const QByteArray stackDefaultUserAgent = QByteArrayLiteral("Mozilla/5.0");

private:
    struct Call {
        QUrl url;
        HttpRequestInfo info;
        HttpHeaders headers;
        std::optional<HttpCancelToken> cancelToken;
        QString filePath;
        std::function<void(qint64, qint64)> onReceiveProgress;
        bool retry = true;
        qint64 maxBytes = maxMemoryBody;
        std::chrono::milliseconds deadline = getDeadline;
        bool publicAddressesOnly = false;
        bool publicRedirectsOnly = false;
    };

    // The call's URL, headers and request, or the format error of a URL that does not parse.
    Call prepare(const QString& url) const;
    QCoro::Task<HttpResponse> send(Call call);
    QCoro::Task<std::expected<HttpResponse, HttpExchangeFailure>> sendOnce(QString route, Call call);

    std::chrono::milliseconds timeout_;
    platform::Clock& clock_;
    int port_ = 0;
    QString secret_;
    HostResolver resolver_;
};
