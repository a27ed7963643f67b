#pragma once

#include "async/clock.h"
#include "core/http_client/http_cancel_token.h"
#include "core/model/http_request_error.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QNetworkProxy>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// Looks up the addresses of a host name and calls done with them once (an empty list: not found), unless context is
// destroyed first. Empty: the system's lookup. Tests give names addresses of their own here.
using HostResolver =
    std::function<void(const QString& host, QObject* context, std::function<void(QList<QHostAddress>)> done)>;

// One GET as the route client sends it: the URL without user info, the final headers, and where the body goes.
struct HttpExchangeRequest {
    QUrl url;
    HttpHeaders headers;
    // Empty: the body is kept in memory; otherwise it is streamed into this file.
    QString filePath;
    std::function<void(qint64 received, qint64 total)> onReceiveProgress;
    std::optional<HttpCancelToken> cancelToken;
    std::chrono::milliseconds timeout{15000};
    // The whole exchange, redirects included, ends by then however the server trickles (zero: no total bound).
    std::chrono::milliseconds totalDeadline{0};
    // Largest body of a 2xx answer, in memory or in the file; past it the exchange fails at once as too large.
    qint64 maxBody = 64LL * 1024 * 1024;
    // The request the caller made, for the error.
    HttpRequestInfo info;
    // Set: the request goes through this HTTP proxy: through a tunnel the socket opens with the proxy's own
    // credentials (CONNECT) for https and for a hop whose address was checked, else (plain http to a name) as an
    // absolute request carrying the caller's "Proxy-Authorization".
    std::optional<QNetworkProxy> proxy;
    // Which hops addressAllowed holds.
    enum class AddressRule {
        // Every hop, the first included.
        everyHop,
        // The redirects only: the first hop goes where the caller's URL says.
        redirects,
    };
    // Set: each hop it holds looks its host up first and connects only to an address this accepts (the one it
    // checked; through the proxy, the tunnel is opened to that address and the name goes only in "Host" and SNI); a
    // hop whose addresses are all refused fails before it connects, and is not sent again.
    std::function<bool(const QHostAddress&)> addressAllowed;
    AddressRule addressRule = AddressRule::everyHop;
    HostResolver resolver;
};

// What an exchange ends with when it fails: the error, and whether it failed before any answer came, reaching the
// peer (through a proxy: the proxy could not be reached, so the caller may go direct).
struct HttpExchangeFailure {
    HttpRequestError error;
    bool proxyUnreachable = false;
};

// Largest body kept in memory for a plain request, and for the body of a refused answer (reading stops there).
inline constexpr qint64 maxMemoryBody = 64LL * 1024 * 1024;
inline constexpr qint64 maxErrorBody = 1024LL * 1024;
// What the socket may hold before the exchange takes it: a network faster than the GUI thread waits in the kernel,
// not in memory.
inline constexpr qint64 replyReadBuffer = 512LL * 1024;

// Sends the request over HTTP/1.1 (one connection per hop, TLS verified for https), follows at most 5 redirects
// (never carrying the "authorization" header to another origin), enforces the connect and receive time-outs and
// the total deadline with the clock, and gives up when the cancel token is cancelled. The body must end as its
// framing says (chunked or Content-Length); gzip and deflate bodies are inflated. A download writes the body of a
// 2xx answer through a save file: when the exchange fails, nothing is left behind. Malformed answers and bodies past
// their limits fail at once and are not worth asking again (a protocol or limit cause).
QCoro::Task<std::expected<HttpResponse, HttpExchangeFailure>> runHttpExchange(HttpExchangeRequest request,
                                                                              platform::Clock& clock);

// The total a progress report gives: the content length, or -1 when it is unknown or the body is compressed.
qint64 progressTotalOf(const HttpResponse& head);
