/*
 * Makes self-signed TLS identities with OpenSSL and keeps the server's pair on disk.
 * loadOrCreateServerIdentity() first tries the stored pair through loadServerIdentity(), and
 * otherwise has generateIdentity() make one, encrypts a copy of its key with the secret and writes
 * both files. In either case the caller gets the key unencrypted. Failures travel as text in
 * std::expected, often taken from OpenSSL's error queue by opensslError().
 */
#include "tls_identity.h"

#include "file_io.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace standin {

namespace {

template <auto Free> struct Deleter {
    template <typename T> void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

constexpr long kValidDays = 3650;
constexpr long kRenewBeforeSeconds = 86400;
constexpr std::string_view kCertificateFile = "grpc-server.crt";
constexpr std::string_view kKeyFile = "grpc-server.key";

std::string opensslError(std::string_view what) {
    char buffer[256] = {};
    // ERR_get_error() takes the oldest entry, usually the root cause; the rest is cleared so that
    // it cannot show up in a later message.
    ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
    ERR_clear_error();
    return std::string(what) + ": " + buffer;
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The memory still belongs to the BIO, so it is copied out before the BIO is freed.
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

BioPtr readBio(std::string_view text) {
    // The BIO reads from the text without copying it, so the text must outlive it.
    return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

bool addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    const ExtPtr extension(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext() stores a copy, so the extension is freed here in either case.
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

bool setRandomSerial(X509* cert) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    bytes[0] &= 0x7F; // keep it positive
    const BnPtr number(BN_bin2bn(bytes, sizeof bytes, nullptr));
    // Writes into the certificate's own serial number, so there is no new object to free.
    return number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert)) != nullptr;
}

std::expected<std::string, std::string> keyPem(EVP_PKEY* key, std::string_view passphrase = {}) {
    const BioPtr bio(BIO_new(BIO_s_mem()));
    // Without a passphrase the key is written in plain text. The length is passed along, so the
    // view needs no terminating zero.
    const EVP_CIPHER* cipher = passphrase.empty() ? nullptr : EVP_aes_256_cbc();
    auto* pass = passphrase.empty() ? nullptr : const_cast<char*>(passphrase.data());
    if (!bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), key, cipher, pass, static_cast<int>(passphrase.size()),
                                              nullptr, nullptr) != 1)
        return std::unexpected(opensslError("cannot encode the private key"));
    return bioText(bio.get());
}

std::expected<std::string, std::string> certificatePem(X509* cert) {
    const BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        return std::unexpected(opensslError("cannot encode the certificate"));
    return bioText(bio.get());
}

CertPtr parseCertificate(std::string_view pem) {
    const auto bio = readBio(pem);
    return CertPtr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The stored pair when it decrypts with the secret, belongs together and stays valid for another day.
std::expected<TlsIdentity, std::string> loadServerIdentity(const std::filesystem::path& dir, std::string secret) {
    auto certText = readFile(dir / kCertificateFile);
    auto keyText = readFile(dir / kKeyFile);
    if (!certText || !keyText)
        return std::unexpected("no stored server identity");
    const auto cert = parseCertificate(*certText);
    const auto bio = readBio(*keyText);
    // With no callback, OpenSSL reads the last argument as a zero-terminated passphrase, which is
    // why the secret comes as a std::string.
    const KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, secret.data()) : nullptr);
    // A wrong secret is an ordinary outcome here; its errors must not linger for the next
    // opensslError().
    ERR_clear_error();
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1)
        return std::unexpected("the stored server identity does not open with this secret");
    time_t renewAt = time(nullptr) + kRenewBeforeSeconds;
    // X509_cmp_time() gives 0 for a time it cannot read, so that counts as expiring too. A
    // certificate with 20 hours left is replaced, one with 30 hours is kept.
    if (X509_cmp_time(X509_get0_notAfter(cert.get()), &renewAt) <= 0)
        return std::unexpected("the stored server certificate expires soon");
    auto plainKey = keyPem(key.get());
    if (!plainKey)
        return std::unexpected(plainKey.error());
    return TlsIdentity{std::move(*certText), std::move(*plainKey)};
}

} // namespace

std::expected<TlsIdentity, std::string> generateIdentity(IdentityRole role) {
    const bool server = role == IdentityRole::Server;
    const KeyPtr key(server ? EVP_EC_gen("P-256") : EVP_RSA_gen(2048));
    const CertPtr cert(X509_new());
    if (!key || !cert)
        return std::unexpected(opensslError("cannot make a key"));
    X509_NAME* name = X509_get_subject_name(cert.get());
    const auto* commonName = reinterpret_cast<const unsigned char*>(server ? "korvane-core" : "KorvaneClient");
    // The chain stops at the first failure, and its order matters: the subject must be complete
    // before it is copied as issuer, and the signature comes last because it covers all the rest.
    // Version 2 stands for X.509 v3, which extensions need. The lifetime is 3650 * 86400 =
    // 315360000 seconds, which fits a 32-bit long.
    const bool built =
        X509_set_version(cert.get(), 2) == 1 && setRandomSerial(cert.get()) &&
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr && // tolerate a little clock skew
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidDays * 86400) != nullptr &&
        X509_set_pubkey(cert.get(), key.get()) == 1 &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, commonName, -1, -1, 0) == 1 &&
        X509_set_issuer_name(cert.get(), name) == 1 &&
        (!server || addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost")) &&
        (!server || addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE")) &&
        addExtension(cert.get(), NID_ext_key_usage, server ? "serverAuth" : "clientAuth") &&
        X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    if (!built)
        return std::unexpected(opensslError("cannot make a certificate"));
    auto certText = certificatePem(cert.get());
    auto keyText = keyPem(key.get());
    if (!certText)
        return std::unexpected(certText.error());
    if (!keyText)
        return std::unexpected(keyText.error());
    return TlsIdentity{std::move(*certText), std::move(*keyText)};
}

std::string certificateDer(std::string_view pem) {
    const auto cert = parseCertificate(pem);
    if (!cert)
        return {};
    // With a null pointer i2d_X509() allocates the buffer itself, which OPENSSL_free() must
    // release.
    unsigned char* der = nullptr;
    const int size = i2d_X509(cert.get(), &der);
    std::string bytes =
        size > 0 ? std::string(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size)) : std::string();
    OPENSSL_free(der);
    return bytes;
}

std::expected<TlsIdentity, std::string> loadOrCreateServerIdentity(const std::filesystem::path& dir,
                                                                   std::string_view secret, bool fresh) {
    if (!fresh && !secret.empty())
        if (auto stored = loadServerIdentity(dir, std::string(secret)))
            return stored;
    auto identity = generateIdentity(IdentityRole::Server);
    // Without a secret the key cannot be encrypted, so the pair is returned without being stored.
    if (!identity || secret.empty())
        return identity;
    // generateIdentity() returns text only, so the key is parsed again to be encrypted.
    const KeyPtr key([&] {
        const auto bio = readBio(identity->privateKeyPem);
        return bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    }());
    auto sealed = key ? keyPem(key.get(), secret) : std::unexpected(opensslError("cannot reread the new key"));
    if (!sealed)
        return std::unexpected(sealed.error());
    // Key first: a certificate without its key is never picked up.
    if (auto written = writeFileAtomic(dir / kKeyFile, *sealed, 0600); !written)
        return std::unexpected(written.error());
    // If this write fails, the new key stands beside an old certificate or none;
    // loadServerIdentity() rejects that, and a new pair is made next time.
    if (auto written = writeFileAtomic(dir / kCertificateFile, identity->certificatePem, 0644); !written)
        return std::unexpected(written.error());
    return identity;
}

} // namespace standin
