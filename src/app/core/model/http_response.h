#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <variant>

// How a caller wants the body of a response.
enum class HttpResponseType { plain, json, bytes };

// A body as asked for: none, text, decoded JSON or raw bytes.
using HttpBody = std::variant<std::monostate, QString, nlohmann::ordered_json, QByteArray>;

// One answer of a server, as received.
struct HttpResponse {
    std::optional<int> statusCode;
    // In the order received; names as the server wrote them.
    QList<std::pair<QByteArray, QByteArray>> headers;
    HttpBody body;

    // The first header of that name, compared without case.
    std::optional<QByteArray> header(QByteArrayView name) const;
};
