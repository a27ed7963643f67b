/*
 * Builds the texts that describe a failed HTTP request. HttpRequestError::toString() joins the
 * kind, the message and whichever of request, status and cause are present, taking the last part
 * from HttpErrorCause::toString(). what() returns the same text as UTF-8 bytes.
 */
#include "core/model/http_request_error.h"

QString HttpErrorCause::typeName(Type type) {
    switch (type) {
    case Type::os:
        return QStringLiteral("OSError");
    case Type::socket:
        return QStringLiteral("SocketError");
    case Type::tls:
        return QStringLiteral("TlsError");
    case Type::handshake:
        return QStringLiteral("HandshakeError");
    case Type::certificate:
        return QStringLiteral("CertificateError");
    case Type::protocol:
        return QStringLiteral("HttpProtocolError");
    case Type::format:
        return QStringLiteral("FormatError");
    case Type::limit:
        return QStringLiteral("LimitError");
    }
    // Reached only by a value outside the enum; the switch has no default label, so compilers can
    // warn when a new Type lacks a case.
    return QStringLiteral("Error");
}

QString HttpErrorCause::toString() const {
    QString text = typeName(type) % QStringLiteral(": ") % message;
    if (osError)
        text += QStringLiteral(" (OS Error: ") % osError->message % QStringLiteral(", errno = ") %
                QString::number(osError->errorCode) % u')';
    return text;
}

QString HttpRequestInfo::displayUrl(const QUrl& url) {
    // The path stays, so a log line still tells which resource was asked for.
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString HttpRequestError::kindName(Kind kind) {
    switch (kind) {
    case Kind::connectTimeout:
        return QStringLiteral("connectTimeout");
    case Kind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case Kind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case Kind::badCertificate:
        return QStringLiteral("badCertificate");
    case Kind::badResponse:
        return QStringLiteral("badResponse");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::connectionError:
        return QStringLiteral("connectionError");
    case Kind::other:
        return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

QString HttpRequestError::toString() const {
    QString text = QStringLiteral("HttpRequestError(") % kindName(kind) % QStringLiteral(", ") %
                   message.value_or(QStringLiteral("null")) % u')';
    if (request)
        text += u' ' % request->method % u' ' % HttpRequestInfo::displayUrl(request->url);
    // A response may lack a status code, so both are tested before the number is read.
    if (response && response->statusCode)
        text += QStringLiteral(" status ") % QString::number(*response->statusCode);
    if (cause)
        text += QStringLiteral(" caused by ") % cause->toString();
    return text;
}

const char* HttpRequestError::what() const noexcept {
    try {
        // The bytes live in a mutable member because the returned pointer must outlast this call;
        // the next what() on the same object replaces them.
        what_ = toString().toUtf8();
        return what_.constData();
    } catch (...) {
        // An exception leaving a noexcept function would end the process, and a literal needs no
        // allocation.
        return "HttpRequestError";
    }
}
