#pragma once

#include <QString>
#include <optional>

// The failure of an HTTP request, by kind. Thrown by the HTTP client; presented by HttpErrorPresenter.
struct HttpRequestError {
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

    Kind kind = Kind::other;
    std::optional<QString> message;

    QString toString() const;
};
