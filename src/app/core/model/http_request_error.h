#pragma once

#include "core/model/http_response.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <exception>
#include <optional>

// The error underneath a failed exchange, modelled on the operating system's and the TLS stack's own errors, so
// that callers can classify it by its type, its text and its error number.
struct HttpErrorCause {
    enum class Type {
        // An operating-system error on its own (a file the body could not be written to).
        os,
        // A socket error: refused, reset, unreachable, host lookup; may carry an operating-system error.
        socket,
        // A general TLS failure.
        tls,
        // The TLS handshake failed.
        handshake,
        // The peer's certificate was refused.
        certificate,
        // The HTTP exchange itself broke the protocol (malformed answer, too many redirects).
        protocol,
        // The input could not be parsed (a malformed URL, an undecodable body).
        format,
        // The answer went past one of the client's limits (body size, decompressed size).
        limit
    };
    struct OsError {
        QString message;
        int errorCode = 0;
        bool operator==(const OsError&) const = default;
    };

    HttpErrorCause() = default;
    HttpErrorCause(Type type, QString message, std::optional<OsError> osError = std::nullopt)
        : type(type)
        , message(std::move(message))
        , osError(std::move(osError)) {}

    Type type = Type::socket;
    QString message;
    std::optional<OsError> osError;

    bool isTls() const { return type == Type::tls || type == Type::handshake || type == Type::certificate; }
    static QString typeName(Type type);
    // "<TypeName>: <message>", then " (OS Error: <message>, errno = <n>)" when it carries one.
    QString toString() const;
};

// The request a failure belongs to.
struct HttpRequestInfo {
    QString method = QStringLiteral("GET");
    QUrl url;

    // The URL as logs and error texts may show it: without user info, query and fragment.
    static QString displayUrl(const QUrl& url);
};

// The failure of an HTTP request, by kind. Thrown by the HTTP client; presented by HttpErrorPresenter. Its text
// (what(), toString()) never holds the URL's user info or query.
class HttpRequestError : public std::exception {
public:
    enum class Kind {
        connectTimeout,
        sendTimeout,
        receiveTimeout,
        badCertificate,
        badResponse,
        cancelled,
        connectionError,
        other
    };

    HttpRequestError(Kind kind = Kind::other, std::optional<QString> message = std::nullopt,
                     std::optional<HttpRequestInfo> request = std::nullopt,
                     std::optional<HttpResponse> response = std::nullopt,
                     std::optional<HttpErrorCause> cause = std::nullopt)
        : kind(kind)
        , message(std::move(message))
        , request(std::move(request))
        , response(std::move(response))
        , cause(std::move(cause)) {}

    Kind kind = Kind::other;
    std::optional<QString> message;
    std::optional<HttpRequestInfo> request;
    std::optional<HttpResponse> response;
    std::optional<HttpErrorCause> cause;

    static QString kindName(Kind kind);

    // "HttpRequestError(<kind>, <message or null>)", then " GET <url>", " status <code>" and " caused by <cause>"
    // for the parts it has.
    QString toString() const;
    const char* what() const noexcept override;

private:
    mutable QByteArray what_;
};
