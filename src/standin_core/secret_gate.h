#pragma once

#include <grpcpp/server_context.h>
#include <grpcpp/support/status.h>
#include <string>
#include <string_view>

namespace standin {

inline constexpr std::string_view kSecretHeader = "x-korvane-secret";

// Admits a call on the plaintext endpoint only when it carries the secret header. Without a secret (the mTLS
// endpoint, where the certificate pinning does this job) every call passes.
class SecretGate {
public:
    explicit SecretGate(std::string secret = {});

    grpc::Status check(const grpc::ServerContext& context) const;

private:
    std::string secretDigest_;
};

} // namespace standin
