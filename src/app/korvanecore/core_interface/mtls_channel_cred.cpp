/*
 * Builds gRPC channel credentials that present a client certificate and accept a single pinned
 * server certificate. fromPem checks the PEM inputs, derives the pin in two forms (DER bytes and
 * bare Base64 text) and hands both to a verifier that gRPC consults during the handshake. The
 * verifier takes its answer from acceptsPeer, which needs a loopback host and a match of either
 * form. Problems with the inputs are thrown before credentials exist, while a rejected peer is
 * reported as a gRPC status.
 */
#include "korvanecore/core_interface/mtls_channel_cred.h"

#include "korvanecore/core_interface/openssl_handles.h"

#include <QRegularExpression>
#include <grpcpp/security/tls_certificate_provider.h>
#include <grpcpp/security/tls_certificate_verifier.h>
#include <grpcpp/security/tls_credentials_options.h>
#include <memory>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdexcept>

namespace {

using Bio = BioHandle;
using PKey = EvpPKeyHandle;

const QString kPemCertificateHeader = QStringLiteral("-----BEGIN CERTIFICATE-----");

// Makes a read-only view without copying, so `bytes` must outlive the returned handle.
Bio memoryBio(const QByteArray& bytes) {
    return Bio(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

// The chain and key must be usable before a channel is built on them: the TLS layer would otherwise fail only at
// the first handshake.
void checkClientPair(const QString& certificatePem, const QString& keyPem) {
    const X509Handle certificate = parsePemCertificate(certificatePem.toUtf8());
    const QByteArray keyBytes = keyPem.toUtf8(); // the memory BIO reads it in place
    const Bio keyBio = memoryBio(keyBytes);
    const PKey key(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!certificate)
        throw std::runtime_error("the client certificate cannot be read");
    if (!key)
        throw std::runtime_error("the client key cannot be read");
    // Compares the public half of the key with the one in the certificate; OpenSSL returns 1 only
    // for a match.
    if (X509_check_private_key(certificate.get(), key.get()) != 1)
        throw std::runtime_error("the client key does not match the client certificate");
}

// Runs on gRPC's threads; holds only immutable copies.
class PinnedCertificateVerifier final : public grpc::experimental::ExternalCertificateVerifier {
public:
    PinnedCertificateVerifier(QByteArray pinnedDer, QString pinnedBody)
        : pinnedDer_(std::move(pinnedDer))
        , pinnedBody_(std::move(pinnedBody)) {}

    // Decides synchronously: returning true tells gRPC that `syncStatus` already holds the
    // verdict, so the callback is not used and Cancel has nothing to stop.
    bool Verify(grpc::experimental::TlsCustomVerificationCheckRequest* request,
                std::function<void(grpc::Status)> /*callback*/, grpc::Status* syncStatus) override {
        const auto target = request->target_name();
        const auto peer = request->peer_cert();
        const bool accepted = MTLSChannelCredentials::acceptsPeer(
            QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size())),
            QByteArray(peer.data(), static_cast<qsizetype>(peer.size())), pinnedDer_, pinnedBody_);
        *syncStatus = accepted ? grpc::Status::OK
                               : grpc::Status(grpc::StatusCode::UNAUTHENTICATED,
                                              "the core presented a certificate other than the pinned one");
        return true;
    }
    void Cancel(grpc::experimental::TlsCustomVerificationCheckRequest*) override {}

private:
    const QByteArray pinnedDer_;
    const QString pinnedBody_;
};

} // namespace

// Makes two PEM texts comparable whatever their line wrapping: a body split into "AB" and "CD"
// comes out as "ABCD". The markers must go before the blanks, because without its space "BEGIN
// CERTIFICATE" would no longer match the pattern.
QString MTLSChannelCredentials::pemBody(const QString& pem) {
    static const QRegularExpression markers(QStringLiteral("-----(BEGIN|END) CERTIFICATE-----"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString body = pem;
    body.remove(markers);
    body.remove(blanks);
    return body;
}

// Compares text only and looks up no names. "[::1]:17080" has its bracket closed at index 4, so
// mid(1, 3) gives "::1"; "localhost:17080" has one colon and is cut before it.
bool MTLSChannelCredentials::isLoopbackHost(const QString& host) {
    QString name = host.trimmed();
    if (name.startsWith(u'[')) {
        const auto close = name.indexOf(u']');
        name = close < 0 ? name.mid(1) : name.mid(1, close - 1);
    } else if (name.count(u':') == 1) {
        name = name.left(name.indexOf(u':'));
    } else if (name.count(u':') > 1 && name != QStringLiteral("::1")) {
        // "::1:17080": an unbracketed IPv6 address followed by a port.
        if (name.startsWith(QStringLiteral("::1:")))
            name = QStringLiteral("::1");
    }
    return name == QStringLiteral("127.0.0.1") || name.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           name == QStringLiteral("::1");
}

// Tries the DER bytes first, so the same certificate wrapped differently in PEM still matches,
// then falls back to the bare Base64 text. An empty DER or body never counts as a match, even
// against an empty pin.
bool MTLSChannelCredentials::acceptsPeer(const QString& host, const QByteArray& peerPem, const QByteArray& pinnedDer,
                                         const QString& pinnedBody) {
    if (!isLoopbackHost(host) || peerPem.isEmpty())
        return false;
    if (const X509Handle presented = parsePemCertificate(peerPem)) {
        const QByteArray der = certificateDer(presented.get());
        if (!der.isEmpty() && der == pinnedDer)
            return true;
    }
    const QString body = pemBody(QString::fromUtf8(peerPem));
    return !body.isEmpty() && body == pinnedBody;
}

MTLSChannelCredentials MTLSChannelCredentials::fromPem(const QString& clientCertificatePem, const QString& clientKeyPem,
                                                       const QByteArray& serverCertificate) {
    const QString serverPem = QString::fromUtf8(serverCertificate);
    if (!serverPem.contains(kPemCertificateHeader))
        throw std::invalid_argument("Server certificate must be PEM.");
    if (!clientCertificatePem.contains(kPemCertificateHeader))
        throw std::invalid_argument("Client certificate must be PEM.");
    checkClientPair(clientCertificatePem, clientKeyPem);

    MTLSChannelCredentials result;
    result.clientCertificatePem_ = clientCertificatePem;
    result.pinnedBody_ = pemBody(serverPem);
    // The body of a single-certificate PEM is the Base64 of its DER, so decoding it gives the
    // bytes that certificateDer returns for the same certificate.
    result.pinnedDer_ = QByteArray::fromBase64(result.pinnedBody_.toLatin1());

    namespace exp = grpc::experimental;
    auto provider = std::make_shared<exp::StaticDataCertificateProvider>(
        serverPem.toStdString(),
        std::vector<exp::IdentityKeyCertPair>{{clientKeyPem.toStdString(), clientCertificatePem.toStdString()}});
    exp::TlsChannelCredentialsOptions options;
    options.set_certificate_provider(provider);
    // Needed for the client to present its identity; setting a provider alone does not make gRPC
    // take the pair from it.
    options.watch_identity_key_cert_pairs();
    // The verifier below is the whole check: exactly the pinned certificate, on a loopback host.
    options.set_verify_server_certs(false);
    options.set_check_call_host(false);
    // The verifier gets its own copies of the pins, so it does not depend on how long `result`
    // lives.
    options.set_certificate_verifier(
        exp::ExternalCertificateVerifier::Create<PinnedCertificateVerifier>(result.pinnedDer_, result.pinnedBody_));
    result.credentials_ = exp::TlsCredentials(options);
    if (!result.credentials_)
        throw std::runtime_error("the TLS layer refused the client certificate or key");
    return result;
}
