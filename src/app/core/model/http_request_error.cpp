#include "core/model/http_request_error.h"

namespace {

QString kindName(HttpRequestError::Kind kind) {
    using Kind = HttpRequestError::Kind;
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

} // namespace

QString HttpRequestError::toString() const {
    return QStringLiteral("HttpRequestError(") % kindName(kind) % QStringLiteral(", ") %
           message.value_or(QStringLiteral("null")) % u')';
}
