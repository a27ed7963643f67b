#include "grpc_endpoint.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/security/tls_certificate_provider.h>
#include <grpcpp/security/tls_certificate_verifier.h>
#include <grpcpp/security/tls_credentials_options.h>
#include <grpcpp/server_builder.h>

#include <sys/resource.h>

namespace standin {

namespace {

using namespace std::chrono_literals;

constexpr int kMaxReceiveBytes = 64 << 20; // diagnostics exports carry whole log files
constexpr auto kHandshakeLimit = std::chrono::milliseconds(10s);
constexpr auto kIdleLimit = std::chrono::milliseconds(10min);
constexpr auto kPingEvery = std::chrono::milliseconds(60s);
constexpr auto kPingAnswerLimit = std::chrono::milliseconds(20s);

long descriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    return static_cast<long>(limit.rlim_cur);
}

// Accepts exactly the registered client certificates; the TLS handshake fails for any other.
class PinnedClientVerifier final : public grpc::experimental::ExternalCertificateVerifier {
public:
    explicit PinnedClientVerifier(std::shared_ptr<const ClientCertRegistry> clients)
        : clients_(std::move(clients)) {}

    bool Verify(grpc::experimental::TlsCustomVerificationCheckRequest* request, std::function<void(grpc::Status)>,
                grpc::Status* result) override {
        const auto peer = request->peer_cert();
        *result = clients_->accepts(std::string_view(peer.data(), peer.size()))
                      ? grpc::Status::OK
                      : grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "the client certificate is not accepted");
        return true; // decided synchronously
    }

    void Cancel(grpc::experimental::TlsCustomVerificationCheckRequest*) override {}

private:
    std::shared_ptr<const ClientCertRegistry> clients_;
};

std::shared_ptr<grpc::ServerCredentials> mutualTlsCredentials(const MutualTls& tls) {
    using namespace grpc::experimental;
    auto identity = std::make_shared<StaticDataCertificateProvider>(
        std::vector<IdentityKeyCertPair>{{tls.serverIdentity.privateKeyPem, tls.serverIdentity.certificatePem}});
    TlsServerCredentialsOptions options(identity);
    options.watch_identity_key_cert_pairs();
    // The chain check is ours: the client's certificate is self-signed and pinned, not issued by a trusted CA.
    options.set_cert_request_type(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_BUT_DONT_VERIFY);
    options.set_certificate_verifier(ExternalCertificateVerifier::Create<PinnedClientVerifier>(tls.clients));
    return TlsServerCredentials(options);
}

} // namespace

std::expected<std::unique_ptr<GrpcEndpoint>, std::string>
GrpcEndpoint::start(const ListenAddress& address, std::optional<MutualTls> tls,
                    const std::vector<grpc::Service*>& services) {
    // The port is the gate's, never gRPC's own listener (see ConnectionGate), so it is never shared either.
    auto gate = ConnectionGate::open(
        address, {.maxConnections = ConnectionGate::connectionsForDescriptorLimit(descriptorLimit())});
    if (!gate)
        return std::unexpected(gate.error());
    grpc::ServerBuilder builder;
    builder.SetMaxReceiveMessageSize(kMaxReceiveBytes);
    // A connection that never finishes its handshake, carries no call for long, or stops answering pings while
    // calls run is closed.
    builder.AddChannelArgument(GRPC_ARG_SERVER_HANDSHAKE_TIMEOUT_MS, static_cast<int>(kHandshakeLimit.count()));
    builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_IDLE_MS, static_cast<int>(kIdleLimit.count()));
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, static_cast<int>(kPingEvery.count()));
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, static_cast<int>(kPingAnswerLimit.count()));
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0); // a quiet stream is pinged all along
    auto acceptor = builder.experimental().AddExternalConnectionAcceptor(
        grpc::ServerBuilder::experimental_type::ExternalConnectionType::FROM_FD,
        tls ? mutualTlsCredentials(*tls) : grpc::InsecureServerCredentials());
    for (auto* service : services)
        builder.RegisterService(service);
    auto server = builder.BuildAndStart();
    if (!server)
        return std::unexpected("cannot listen on " + address.toString());
    const auto port = (*gate)->port();
    (*gate)->start([connections = acceptor.get()](int descriptor) {
        grpc::experimental::ExternalConnectionAcceptor::NewConnectionParameters parameters;
        parameters.fd = descriptor; // gRPC owns it from here, and closes it after a shutdown
        connections->HandleNewConnection(&parameters);
    });
    return std::unique_ptr<GrpcEndpoint>(
        new GrpcEndpoint(std::move(server), std::move(acceptor), std::move(*gate), port));
}

GrpcEndpoint::~GrpcEndpoint() {
    shutdown(0ms);
}

void GrpcEndpoint::shutdown(std::chrono::milliseconds grace) {
    if (down_)
        return;
    down_ = true;
    // Calls finish through the gate, which closes the connections once the server is down.
    server_->Shutdown(std::chrono::system_clock::now() + grace);
    server_->Wait();
    gate_->stop();
}

} // namespace standin
