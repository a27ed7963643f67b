#include "korvanecore/grpc_errors.h"

namespace {
constexpr int kUnknown = 2;
constexpr int kUnavailable = 14;
} // namespace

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
    if (grpc->code == kUnavailable)
        return true;
    return grpc->code == kUnknown &&
           grpc->message.value_or(QString()).contains(QLatin1String("Connection is being forcefully terminated"));
}
