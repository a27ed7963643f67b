/*
 * Formats a gRPC error as text, writing "null" for a missing message.
 */
#include "core/model/grpc_call_error.h"

QString GrpcCallError::toString() const {
    return QStringLiteral("gRPC Error (code: ") % QString::number(code) % QStringLiteral(", message: ") %
           message.value_or(QStringLiteral("null")) % u')';
}
