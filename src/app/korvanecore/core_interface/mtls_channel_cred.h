#pragma once

#include <QByteArray>
#include <QString>
#include <grpcpp/security/credentials.h>
#include <memory>

// Channel credentials for the core's loopback port: our client certificate as the chain, and the core's own
// certificate pinned. A peer is accepted only when the connection's host is a loopback name and it presents exactly
// the pinned certificate; name checks against the certificate do not apply (the pin is stronger).
class MTLSChannelCredentials {
public:
    // Throws std::invalid_argument ("Server certificate must be PEM.", "Client certificate must be PEM.") or
    // std::runtime_error when the TLS layer refuses the certificate or key.
    static MTLSChannelCredentials fromPem(const QString& clientCertificatePem, const QString& clientKeyPem,
                                          const QByteArray& serverCertificate);

    std::shared_ptr<grpc::ChannelCredentials> credentials() const { return credentials_; }
    const QString& clientCertificatePem() const { return clientCertificatePem_; }
    const QByteArray& pinnedDer() const { return pinnedDer_; }
    const QString& pinnedBody() const { return pinnedBody_; }

    static QString authority() { return QStringLiteral("127.0.0.1"); }

    // "127.0.0.1", "localhost" or "::1", with any port and square brackets ignored.
    static bool isLoopbackHost(const QString& host);
    // The Base64 body of a certificate PEM: begin and end lines and all white space removed.
    static QString pemBody(const QString& pem);
    // The bad-certificate decision: `peerPem` is the certificate the peer presented on a connection to `host`.
    static bool acceptsPeer(const QString& host, const QByteArray& peerPem, const QByteArray& pinnedDer,
                            const QString& pinnedBody);

private:
    std::shared_ptr<grpc::ChannelCredentials> credentials_;
    QString clientCertificatePem_;
    QByteArray pinnedDer_;
    QString pinnedBody_;
};
