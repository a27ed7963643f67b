/*
 * Decides whether a peer's certificate is accepted by comparing DER bytes, so differences in the
 * PEM text around them do not matter. The lock guards only the added list; the path is fixed at
 * construction.
 */
#include "client_cert_registry.h"

#include "file_io.h"
#include "tls_identity.h"

#include <algorithm>

namespace standin {

ClientCertRegistry::ClientCertRegistry(std::filesystem::path clientCertificateFile)
    : file_(std::move(clientCertificateFile)) {}

bool ClientCertRegistry::add(std::string_view certificatePem) {
    auto der = certificateDer(certificatePem);
    if (der.empty())
        return false;
    const std::lock_guard lock(mutex_);
    if (std::ranges::find(addedDer_, der) == addedDer_.end())
        addedDer_.push_back(std::move(der));
    return true;
}

bool ClientCertRegistry::accepts(std::string_view peerCertificatePem) const {
    const auto peer = certificateDer(peerCertificatePem);
    // Without this check, a peer with no certificate would equal a stored file that holds none
    // either.
    if (peer.empty())
        return false;
    if (const auto stored = readFile(file_); stored && certificateDer(*stored) == peer)
        return true;
    const std::lock_guard lock(mutex_);
    return std::ranges::find(addedDer_, peer) != addedDer_.end();
}

} // namespace standin
