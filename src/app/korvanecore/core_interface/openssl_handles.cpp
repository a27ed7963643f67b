#include "korvanecore/core_interface/openssl_handles.h"

#include <openssl/pem.h>

X509Handle parsePemCertificate(const QByteArray& pem) {
    // The memory BIO reads `pem` in place; it lives as long as this call.
    const BioHandle bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    return X509Handle(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

QByteArray certificateDer(X509* certificate) {
    const int size = i2d_X509(certificate, nullptr);
    if (size <= 0)
        return {};
    QByteArray der(size, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(certificate, &out);
    return der;
}
