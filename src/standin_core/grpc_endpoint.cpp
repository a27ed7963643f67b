#include "grpc_endpoint.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/security/tls_certificate_provider.h>
#include <grpcpp/security/tls_certificate_verifier.h>
#include <grpcpp/security/tls_credentials_options.h>
#include <grpcpp/server_builder.h>

namespace standin {

namespace {

using namespace std::chrono_literals;

constexpr int kMaxReceiveBytes = 64 << 20; // diagnostics exports carry whole log files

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
    grpc::ServerBuilder builder;
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0); // else two cores could bind one port at once
    builder.SetMaxReceiveMessageSize(kMaxReceiveBytes);
    int boundPort = 0;
    builder.AddListeningPort(address.toString(), tls ? mutualTlsCredentials(*tls) : grpc::InsecureServerCredentials(),
                             &boundPort);
    for (auto* service : services)
        builder.RegisterService(service);
    auto server = builder.BuildAndStart();
    if (!server || boundPort == 0) {
        if (server)
            server->Shutdown(std::chrono::system_clock::now());
        if (addressInUse(address))
            return std::unexpected("listen tcp " + address.toString() + ": bind: address already in use");
        return std::unexpected("cannot listen on " + address.toString());
    }
    return std::unique_ptr<GrpcEndpoint>(new GrpcEndpoint(std::move(server), static_cast<std::uint16_t>(boundPort)));
}

GrpcEndpoint::~GrpcEndpoint() {
    shutdown(0ms);
}

void GrpcEndpoint::shutdown(std::chrono::milliseconds grace) {
    if (down_)
        return;
    down_ = true;
    server_->Shutdown(std::chrono::system_clock::now() + grace);
    server_->Wait();
}

} // namespace standin
