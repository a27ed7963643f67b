#pragma once

#include <QString>
#include <optional>

// A failed call to the core over gRPC: its status code and the message the core sent, if any.
struct GrpcCallError {
    int code = 0;
    std::optional<QString> message;

    QString toString() const;
};
