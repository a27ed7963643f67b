#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The client certificates the mTLS endpoint accepts: the one in "<base>/grpc/client.crt" (read again at every
// handshake, so a renewed identity is accepted without a restart) and those added at run time. A peer is
// accepted only when its certificate is byte for byte one of them.
class ClientCertRegistry {
public:
    explicit ClientCertRegistry(std::filesystem::path clientCertificateFile);

    // False when the text holds no certificate.
    bool add(std::string_view certificatePem);
    bool accepts(std::string_view peerCertificatePem) const;

private:
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::vector<std::string> addedDer_;
};

} // namespace standin
