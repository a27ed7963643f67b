#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace standin {

struct TlsIdentity {
    std::string certificatePem;
    std::string privateKeyPem; // unencrypted PKCS#8; kept in memory only
};

enum class IdentityRole {
    Server, // P-256 key, CN "korvane-core", names 127.0.0.1, ::1 and localhost, serverAuth
    Client, // RSA 2048, CN "KorvaneClient", clientAuth: the shape of the identity the client makes for itself
};

// A self-signed certificate valid for 3650 days and its key.
std::expected<TlsIdentity, std::string> generateIdentity(IdentityRole role);

// The DER bytes of the first certificate in a PEM text; empty when there is none.
std::string certificateDer(std::string_view pem);

// The server identity stays the same across restarts of one client run: it is kept in `dir` with its key encrypted
// by the per-run core secret, so a later run (another secret) or a missing secret makes a new one. `fresh` forces a
// new one (the new-cert fault).
std::expected<TlsIdentity, std::string> loadOrCreateServerIdentity(const std::filesystem::path& dir,
                                                                   std::string_view secret, bool fresh);

} // namespace standin
