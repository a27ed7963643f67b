#include "korvanecore/core_interface/grpc_call.h"

GrpcCallError toGrpcCallError(const grpc::Status& status) {
    GrpcCallError error;
    error.code = static_cast<int>(status.error_code());
    if (!status.error_message().empty())
        error.message = QString::fromStdString(status.error_message());
    return error;
}
