/*
 * Lets a call through when the SHA-256 digest of its secret header equals the digest taken once at
 * construction, so the plain secret is not kept as a member. check() changes no state.
 */
#include "secret_gate.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace standin {

namespace {

std::string digest(std::string_view text) {
    std::string out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

} // namespace

SecretGate::SecretGate(std::string secret)
    : secretDigest_(secret.empty() ? std::string() : digest(secret)) {}

grpc::Status SecretGate::check(const grpc::ServerContext& context) const {
    // A digest is never empty, so this means that no secret was set.
    if (secretDigest_.empty())
        return grpc::Status::OK;
    const auto& metadata = context.client_metadata();
    const auto found = metadata.find(grpc::string_ref(kSecretHeader.data(), kSecretHeader.size()));
    if (found != metadata.end()) {
        // Digests of equal length keep the secret's length out of the timing as well.
        const auto presented = digest(std::string_view(found->second.data(), found->second.size()));
        // Both digests are 32 bytes, and the comparison takes the same time wherever they first
        // differ.
        if (CRYPTO_memcmp(presented.data(), secretDigest_.data(), presented.size()) == 0)
            return grpc::Status::OK;
    }
    return {grpc::StatusCode::UNAUTHENTICATED, "missing or wrong " + std::string(kSecretHeader)};
}

} // namespace standin
