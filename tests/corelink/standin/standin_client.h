#pragma once

#include "tls_identity.h"

#include <QtGlobal>
#include <chrono>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace testsupport {

// A client identity shaped like the one the client makes (RSA, clientAuth), made once per test run.
inline const standin::TlsIdentity& clientIdentity(int which = 0) {
    static const standin::TlsIdentity identities[2] = {*standin::generateIdentity(standin::IdentityRole::Client),
                                                       *standin::generateIdentity(standin::IdentityRole::Client)};
    return identities[which];
}

// The channel the client opens: the core's certificate as the only trust anchor, our identity as the chain.
inline std::shared_ptr<grpc::Channel> mutualTlsChannel(quint16 port, const std::string& serverPem,
                                                       const standin::TlsIdentity& client) {
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = serverPem;
    options.pem_cert_chain = client.certificatePem;
    options.pem_private_key = client.privateKeyPem;
    return grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::SslCredentials(options));
}

inline std::shared_ptr<grpc::Channel> plaintextChannel(quint16 port) {
    return grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
}

inline void withDeadline(grpc::ClientContext& context, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    context.set_deadline(std::chrono::system_clock::now() + timeout);
}

} // namespace testsupport
