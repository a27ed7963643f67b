#pragma once

#include "async/clock.h"
#include "core/http_client/http_cancel_token.h"
#include "core/model/http_request_error.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One GET as the route client sends it: the URL without user info, the final headers, and where the body goes.
struct HttpExchangeRequest {
    QUrl url;
    HttpHeaders headers;
    // Empty: the body is kept in memory; otherwise it is streamed into this file.
    QString filePath;
    std::function<void(qint64 received, qint64 total)> onReceiveProgress;
    std::optional<HttpCancelToken> cancelToken;
    std::chrono::milliseconds timeout{15000};
    // The request the caller made, for the error.
    HttpRequestInfo info;
};

// What an exchange ends with when it fails: the error, and whether the proxy in front of it could not be reached
// (the caller may then go direct).
struct HttpExchangeFailure {
    HttpRequestError error;
    bool proxyUnreachable = false;
};

// Largest body kept in memory for a plain request, and for the body of a failed download.
inline constexpr qint64 maxMemoryBody = 64LL * 1024 * 1024;
inline constexpr qint64 maxErrorBody = 1024LL * 1024;

// Sends the request through the manager (its proxy as set), follows at most 5 redirects itself (never carrying the
// "authorization" header to another origin), enforces the connect and receive time-outs with the clock, and gives
// up when the cancel token is cancelled. A download writes the body of a 2xx answer through a save file: when
// the exchange fails, nothing is left behind.
QCoro::Task<std::expected<HttpResponse, HttpExchangeFailure>>
runHttpExchange(QNetworkAccessManager& manager, HttpExchangeRequest request, platform::Clock& clock);

// The total a progress report gives: the content length, or -1 when it is unknown or the body is compressed.
qint64 progressTotalOf(const HttpResponse& head);
