#pragma once

#include <QtGlobal>
#include <grpcpp/channel.h>
#include <grpcpp/security/credentials.h>
#include <memory>
#include <string>

enum class LoopbackChannelKind {
    MutualTls, // the companion core: 5 minutes idle
    Plaintext, // a core reached with a secret header: 10 s idle
};

// A channel of its own (no connection shared with other channels) to 127.0.0.1:`port`: no keep-alive pings
// (20 s ping time-out, none without calls), the authority "127.0.0.1", and replies up to 64 MiB (a fetched body may
// be 32 MiB).
std::shared_ptr<grpc::Channel> makeLoopbackChannel(LoopbackChannelKind kind, quint16 port,
                                                   std::shared_ptr<grpc::ChannelCredentials> credentials);

// The header every call to a core reached in plaintext carries its secret in.
inline constexpr char kSecretHeader[] = "x-korvane-secret";

// A plaintext channel of the same settings whose every call carries `secret` in kSecretHeader.
std::shared_ptr<grpc::Channel> makeSecretLoopbackChannel(quint16 port, std::string secret);
