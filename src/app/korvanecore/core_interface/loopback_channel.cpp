#include "korvanecore/core_interface/loopback_channel.h"

#include <climits>
#include <grpc/grpc.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/support/channel_arguments.h>
#include <string>

std::shared_ptr<grpc::Channel> makeLoopbackChannel(LoopbackChannelKind kind, quint16 port,
                                                   std::shared_ptr<grpc::ChannelCredentials> credentials) {
    // gRPC shuts itself down in the background when its last object goes (the hello channel before the working
    // channel exists, a channel replaced after a restart) and a new object made meanwhile races that shutdown.
    // The client talks to a core for its whole run, so the library stays up.
    static const bool kept = (grpc_init(), true);
    (void)kept;
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS,
                     kind == LoopbackChannelKind::MutualTls ? 5 * 60 * 1000 : 10 * 1000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, INT_MAX);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20 * 1000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    arguments.SetInt(GRPC_ARG_MAX_RECEIVE_MESSAGE_LENGTH, 64 * 1024 * 1024);
    arguments.SetString(GRPC_ARG_DEFAULT_AUTHORITY, "127.0.0.1");
    return grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), std::move(credentials), arguments);
}
