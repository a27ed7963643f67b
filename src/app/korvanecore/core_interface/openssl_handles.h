#pragma once

#include <QByteArray>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

// Owning handles for the OpenSSL objects of the client identity and the pinned certificate.
template <typename T, void (*Free)(T*)> struct OpenSslDeleter {
    void operator()(T* p) const { Free(p); }
};
using X509Handle = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using EvpPKeyHandle = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using BioHandle = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;

// The first certificate of a PEM text; null when there is none.
X509Handle parsePemCertificate(const QByteArray& pem);
// A certificate's DER bytes; empty when it cannot be encoded.
QByteArray certificateDer(X509* certificate);
