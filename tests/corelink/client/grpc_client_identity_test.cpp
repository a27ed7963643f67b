#include "client_fixture.h"
#include "korvanecore/core_interface/grpc_client_identity.h"
#include "korvanecore/core_interface/openssl_handles.h"

#include <QFile>
#include <QFileInfo>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

using namespace testsupport;

X509Handle parse(const QString& pem) {
    return parsePemCertificate(pem.toUtf8());
}

const GrpcClientIdentity& sharedIdentity() {
    static const GrpcClientIdentity identity = GrpcClientIdentity::generate();
    return identity;
}

TEST(GrpcClientIdentity, CertificateHasTheClientShape) {
    const auto& identity = sharedIdentity();
    const auto cert = parse(identity.certificatePem);
    ASSERT_TRUE(cert);
    EXPECT_EQ(X509_get_version(cert.get()), 2);
    EXPECT_EQ(ASN1_INTEGER_get(X509_get0_serialNumber(cert.get())), 1);
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(cert.get()), X509_get_issuer_name(cert.get())), 0);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    ASSERT_EQ(X509_NAME_entry_count(subject), 1);
    const ASN1_STRING* cn = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, 0));
    EXPECT_EQ(ASN1_STRING_type(cn), V_ASN1_PRINTABLESTRING);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(cn)), ASN1_STRING_length(cn)),
              "KorvaneClient");
    EXPECT_EQ(X509_get_signature_nid(cert.get()), NID_sha256WithRSAEncryption);
    EXPECT_EQ(X509_get_ext_count(cert.get()), 1);
    EXPECT_EQ(X509_get_extended_key_usage(cert.get()), static_cast<uint32_t>(XKU_SSL_CLIENT));
    EXPECT_EQ(ASN1_STRING_type(X509_get0_notAfter(cert.get())), V_ASN1_UTCTIME);
    int days = 0, seconds = 0;
    ASSERT_TRUE(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(cert.get()), X509_get0_notAfter(cert.get())));
    EXPECT_EQ(days, 3650);
    EVP_PKEY* key = X509_get0_pubkey(cert.get());
    EXPECT_EQ(EVP_PKEY_get_bits(key), 2048);
}

TEST(GrpcClientIdentity, PemLayouts) {
    const auto& identity = sharedIdentity();
    const QStringList certLines = identity.certificatePem.split(QStringLiteral("\r\n"));
    EXPECT_TRUE(identity.certificatePem.startsWith(QStringLiteral("-----BEGIN CERTIFICATE-----\n")));
    EXPECT_TRUE(identity.certificatePem.endsWith(QStringLiteral("\n-----END CERTIFICATE-----")));
    EXPECT_GT(certLines.size(), 2);
    EXPECT_EQ(certLines[1].size(), 64);
    EXPECT_TRUE(identity.privateKeyPem.startsWith(QStringLiteral("-----BEGIN PRIVATE KEY-----\n")));
    EXPECT_FALSE(identity.privateKeyPem.contains(u'\r'));
    EXPECT_EQ(identity.privateKeyPem.split(u'\n')[1].size(), 64);
}

enum class Stored { ExpiresIn29Days, ExpiresIn31Days, RsaKeyHeader, OnlyCertificate };

struct LoadCase {
    const char* name;
    Stored stored;
    bool renewed;
};

class LoadOrCreate : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadOrCreate, RenewsWhenUnusable) {
    auto dir = makeTempDir();
    const QString grpc = dir.path() + QStringLiteral("/grpc");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const int validDays = GetParam().stored == Stored::ExpiresIn29Days ? 29 : 31;
    GrpcClientIdentity stored = GrpcClientIdentity::generate(now.addDays(validDays - 3650));
    if (GetParam().stored == Stored::RsaKeyHeader)
        stored.privateKeyPem.replace(QStringLiteral("PRIVATE KEY"), QStringLiteral("RSA PRIVATE KEY"));
    QDir().mkpath(grpc);
    QFile cert(grpc + QStringLiteral("/client.crt"));
    ASSERT_TRUE(cert.open(QIODevice::WriteOnly));
    cert.write(stored.certificatePem.toUtf8());
    cert.close();
    if (GetParam().stored != Stored::OnlyCertificate) {
        QFile key(grpc + QStringLiteral("/client.key"));
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write(stored.privateKeyPem.toUtf8());
    }

    const GrpcClientIdentity loaded = await(GrpcClientIdentity::loadOrCreate(grpc, now));

    EXPECT_EQ(loaded != stored, GetParam().renewed);
    EXPECT_EQ(fileBytes(grpc + QStringLiteral("/client.crt")), loaded.certificatePem.toUtf8());
    if (GetParam().renewed) {
        EXPECT_EQ(fileBytes(grpc + QStringLiteral("/client.key")), loaded.privateKeyPem.toUtf8());
        EXPECT_EQ(QFileInfo(grpc + QStringLiteral("/client.key")).permissions(),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        EXPECT_TRUE(GrpcClientIdentity::isUsable(loaded.certificatePem, loaded.privateKeyPem, now));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadOrCreate,
                         ::testing::Values(LoadCase{"expiresIn29Days", Stored::ExpiresIn29Days, true},
                                           LoadCase{"expiresIn31Days", Stored::ExpiresIn31Days, false},
                                           LoadCase{"rsaKeyHeader", Stored::RsaKeyHeader, true},
                                           LoadCase{"onlyCertificate", Stored::OnlyCertificate, true}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
