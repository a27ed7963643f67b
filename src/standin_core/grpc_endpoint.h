#pragma once

#include "client_cert_registry.h"
#include "connection_gate.h"
#include "listen_address.h"
#include "tls_identity.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standin {

struct MutualTls {
    TlsIdentity serverIdentity;
    std::shared_ptr<const ClientCertRegistry> clients;
};

// The gRPC server of one core: mutual TLS with pinned client certificates, or plaintext (the services then check
// the secret header themselves). It never shares its port: a second server on the same address fails to start.
// Connections come in through a ConnectionGate, which bounds them and outlives floods of them.
class GrpcEndpoint {
public:
    static std::expected<std::unique_ptr<GrpcEndpoint>, std::string>
    start(const ListenAddress& address, std::optional<MutualTls> tls, const std::vector<grpc::Service*>& services);

    ~GrpcEndpoint();
    GrpcEndpoint(const GrpcEndpoint&) = delete;
    GrpcEndpoint& operator=(const GrpcEndpoint&) = delete;

    // The port it listens on (the one the system chose when port 0 was asked for).
    std::uint16_t port() const { return port_; }
    // Calls still running after `grace` are cancelled.
    void shutdown(std::chrono::milliseconds grace);

private:
    GrpcEndpoint(std::unique_ptr<grpc::Server> server,
                 std::unique_ptr<grpc::experimental::ExternalConnectionAcceptor> acceptor,
                 std::unique_ptr<ConnectionGate> gate, std::uint16_t port)
        : server_(std::move(server))
        , acceptor_(std::move(acceptor))
        , gate_(std::move(gate))
        , port_(port) {}

    // Destroyed in reverse: the gate stops handing connections over before the acceptor and the server go.
    std::unique_ptr<grpc::Server> server_;
    std::unique_ptr<grpc::experimental::ExternalConnectionAcceptor> acceptor_;
    std::unique_ptr<ConnectionGate> gate_;
    std::uint16_t port_ = 0;
    bool down_ = false;
};

} // namespace standin
