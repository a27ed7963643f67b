/*
 * Recovers a typed gRPC error from a generic error holder by rethrowing the stored exception and
 * catching it by type; isCoreGoneError then judges its code and, for UNKNOWN, its message.
 */
#include "korvanecore/grpc_errors.h"

std::optional<GrpcCallError> grpcCallErrorOf(const platform::Error& error) {
    if (!error.exception)
        return std::nullopt;
    try {
        error.rethrow();
    } catch (const GrpcCallError& grpc) {
        return grpc;
    } catch (...) {
    }
    return std::nullopt;
}

bool isCoreGoneError(const platform::Error& error) {
    const auto grpc = grpcCallErrorOf(error);
    if (!grpc)
        return false;
    if (grpc->code == kGrpcUnavailable)
        return true;
    return grpc->code == kGrpcUnknown &&
           grpc->message.value_or(QString()).contains(QLatin1String("Connection is being forcefully terminated"));
}
