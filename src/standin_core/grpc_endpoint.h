#pragma once

#include "client_cert_registry.h"
#include "listen_address.h"
#include "tls_identity.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <grpcpp/server.h>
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
class GrpcEndpoint {
public:
    static std::expected<std::unique_ptr<GrpcEndpoint>, std::string>
    start(const ListenAddress& address, std::optional<MutualTls> tls, const std::vector<grpc::Service*>& services);

    ~GrpcEndpoint();
    GrpcEndpoint(const GrpcEndpoint&) = delete;
    GrpcEndpoint& operator=(const GrpcEndpoint&) = delete;

    // Calls still running after `grace` are cancelled.
    void shutdown(std::chrono::milliseconds grace);
    // The port it listens on: the one asked for, or the one the system picked for port 0.
    std::uint16_t port() const { return port_; }

private:
    GrpcEndpoint(std::unique_ptr<grpc::Server> server, std::uint16_t port)
        : server_(std::move(server))
        , port_(port) {}

    std::unique_ptr<grpc::Server> server_;
    std::uint16_t port_;
    bool down_ = false;
};

} // namespace standin
