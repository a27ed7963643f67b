#pragma once

#include "async/error.h"
#include "core/model/grpc_call_error.h"

#include <optional>

// gRPC status codes the client looks at.
inline constexpr int kGrpcUnknown = 2;
inline constexpr int kGrpcUnavailable = 14;

// The core went away under a call: UNAVAILABLE, or UNKNOWN with the transport's forced termination. Streams that
// end so are logged quietly.
bool isCoreGoneError(const platform::Error& error);

// The GrpcCallError that `error` carries, if it carries one.
std::optional<GrpcCallError> grpcCallErrorOf(const platform::Error& error);
