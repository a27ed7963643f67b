#pragma once

#include <QtGlobal>
#include <grpcpp/channel.h>
#include <grpcpp/security/credentials.h>
#include <memory>

enum class LoopbackChannelKind {
    MutualTls, // the companion core: 5 minutes idle
    Plaintext, // a core reached with a secret header: 10 s idle
};

// A channel of its own (no connection shared with other channels) to 127.0.0.1:`port`: no keep-alive pings
// (20 s ping time-out, none without calls), the authority "127.0.0.1", and replies up to 64 MiB (a fetched body may
// be 32 MiB).
std::shared_ptr<grpc::Channel> makeLoopbackChannel(LoopbackChannelKind kind, quint16 port,
                                                   std::shared_ptr<grpc::ChannelCredentials> credentials);
