#include "korvanecore/core_interface/grpc_client_identity.h"

#include "files/atomic_file.h"
#include "korvanecore/core_interface/openssl_handles.h"
#include "korvanecore/core_interface/worker_task.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

const QString kCertificateBegin = QStringLiteral("-----BEGIN CERTIFICATE-----");
const QString kCertificateEnd = QStringLiteral("-----END CERTIFICATE-----");
const QString kPrivateKeyBegin = QStringLiteral("-----BEGIN PRIVATE KEY-----");
const QString kPrivateKeyEnd = QStringLiteral("-----END PRIVATE KEY-----");
constexpr qint64 kRenewalMarginSeconds = 30LL * 24 * 60 * 60;
constexpr long kValiditySeconds = 3650L * 24 * 60 * 60;

template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, OpenSslDeleter<T, Free>>;
using PKey = EvpPKeyHandle;
using Req = Owned<X509_REQ, X509_REQ_free>;
using Cert = X509Handle;
using Pkcs8 = Owned<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>;

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(what);
}

// Base64 in lines of 64 characters joined by `separator`.
QString base64Lines(const QByteArray& der, QStringView separator) {
    const QString body = QString::fromLatin1(der.toBase64());
    QStringList lines;
    for (qsizetype at = 0; at < body.size(); at += 64)
        lines << body.mid(at, 64);
    return lines.join(separator);
}

template <typename Encode, typename Object> QByteArray derOf(Encode encode, Object* object) {
    const int size = encode(object, nullptr);
    if (size <= 0)
        fail("Failed to encode the client identity.");
    QByteArray der(size, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    encode(object, &out);
    return der;
}

PKey generateRsaKey() {
    Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY* key = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), 2048) <= 0 || EVP_PKEY_keygen(context.get(), &key) <= 0)
        fail("Failed to generate the client key.");
    return PKey(key); // the default public exponent is 65537
}

Req signingRequest(EVP_PKEY* key) {
    Req request(X509_REQ_new());
    X509_NAME* name = X509_REQ_get_subject_name(request.get());
    if (!X509_REQ_set_version(request.get(), 0) ||
        !X509_NAME_add_entry_by_txt(name, "CN", V_ASN1_PRINTABLESTRING,
                                    reinterpret_cast<const unsigned char*>("KorvaneClient"), -1, -1, 0) ||
        !X509_REQ_set_pubkey(request.get(), key) || X509_REQ_sign(request.get(), key, EVP_sha256()) <= 0)
        fail("Failed to make the client certificate request.");
    return request;
}

Cert selfSigned(X509_REQ* request, EVP_PKEY* key, const QDateTime& now) {
    Cert certificate(X509_new());
    X509* cert = certificate.get();
    const time_t from = now.toSecsSinceEpoch();
    EvpPKeyHandle publicKey(X509_REQ_get_pubkey(request));
    Owned<X509_EXTENSION, X509_EXTENSION_free> usage(
        X509V3_EXT_conf_nid(nullptr, nullptr, NID_ext_key_usage, "clientAuth"));
    // Validity as UTCTime: both ends fall before 2050.
    if (!X509_set_version(cert, 2) || !ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) ||
        !X509_set_subject_name(cert, X509_REQ_get_subject_name(request)) ||
        !X509_set_issuer_name(cert, X509_REQ_get_subject_name(request)) ||
        !ASN1_UTCTIME_set(X509_getm_notBefore(cert), from) ||
        !ASN1_UTCTIME_set(X509_getm_notAfter(cert), from + kValiditySeconds) || !publicKey ||
        !X509_set_pubkey(cert, publicKey.get()) || !usage || !X509_add_ext(cert, usage.get(), -1) ||
        X509_sign(cert, key, EVP_sha256()) <= 0)
        fail("Failed to make the client certificate.");
    return certificate;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    // An identity is a few kilobytes; anything far larger is not one.
    return file.read(1 << 20);
}

void writeFile(const QString& path, const QString& text, bool ownerOnly) {
    const QByteArray bytes = text.toUtf8();
    const auto permissions = ownerOnly ? std::optional(QFileDevice::ReadOwner | QFileDevice::WriteOwner) : std::nullopt;
    if (const auto failure = platform::writeFileAtomically(path, bytes, permissions))
        throw std::runtime_error(failure->toStdString());
}

} // namespace

GrpcClientIdentity GrpcClientIdentity::generate(const QDateTime& now) {
    const PKey key = generateRsaKey();
    const Req request = signingRequest(key.get());
    const Cert certificate = selfSigned(request.get(), key.get(), now);

    GrpcClientIdentity identity;
    identity.certificatePem =
        kCertificateBegin % u'\n' % base64Lines(certificateDer(certificate.get()), u"\r\n") % u'\n' % kCertificateEnd;
    const Pkcs8 pkcs8(EVP_PKEY2PKCS8(key.get()));
    if (!pkcs8)
        fail("Failed to encode the client key.");
    identity.privateKeyPem = kPrivateKeyBegin % u'\n' %
                             base64Lines(derOf(i2d_PKCS8_PRIV_KEY_INFO, pkcs8.get()), u"\n") % u'\n' % kPrivateKeyEnd;
    if (!identity.certificatePem.contains(kCertificateBegin))
        fail("Failed to generate client certificate PEM.");
    return identity;
}

QCoro::Task<GrpcClientIdentity> GrpcClientIdentity::generateOnWorker() {
    co_return co_await runOnWorker([] { return generate(); }, 120s);
}

bool GrpcClientIdentity::isUsable(const QString& certificatePem, const QString& privateKeyPem, const QDateTime& now) {
    if (!certificatePem.contains(kCertificateBegin) || !privateKeyPem.contains(kPrivateKeyBegin))
        return false;
    const Cert certificate = parsePemCertificate(certificatePem.toUtf8());
    if (!certificate)
        return false;
    time_t limit = now.toSecsSinceEpoch() + kRenewalMarginSeconds;
    // notAfter must lie strictly after now + 30 days.
    return X509_cmp_time(X509_get0_notAfter(certificate.get()), &limit) > 0;
}

QCoro::Task<GrpcClientIdentity> GrpcClientIdentity::loadOrCreate(QString directory, QDateTime now) {
    const QDir dir(directory);
    const QString certificatePath = dir.filePath(QStringLiteral("client.crt"));
    const QString keyPath = dir.filePath(QStringLiteral("client.key"));
    if (QFile::exists(certificatePath) && QFile::exists(keyPath)) {
        try {
            GrpcClientIdentity stored{QString::fromUtf8(readFile(certificatePath)),
                                      QString::fromUtf8(readFile(keyPath))};
            if (isUsable(stored.certificatePem, stored.privateKeyPem, now))
                co_return stored;
        } catch (const std::runtime_error&) {
            // An unreadable file is replaced like a missing one.
        }
    }
    GrpcClientIdentity fresh = co_await generateOnWorker();
    if (!QDir().mkpath(directory))
        throw std::runtime_error("cannot create " + directory.toStdString());
    writeFile(keyPath, fresh.privateKeyPem, true);
    writeFile(certificatePath, fresh.certificatePem, false);
    co_return fresh;
}
