#include "client_fixture.h"
#include "fake_hello_server.h"
#include "korvanecore/core_interface/hello_client.h"
#include "korvanecore/core_interface/loopback_channel.h"
#include "korvanecore/core_interface/mtls_channel_cred.h"

namespace {

using namespace testsupport;

const GrpcClientIdentity& identity(int which) {
    static const GrpcClientIdentity identities[3] = {GrpcClientIdentity::generate(), GrpcClientIdentity::generate(),
                                                     GrpcClientIdentity::generate()};
    return identities[which];
}

TEST(MTLSChannelCredentials, RefusesTextsThatAreNotPem) {
    const auto& client = identity(0);
    EXPECT_THROW(
        {
            try {
                MTLSChannelCredentials::fromPem(client.certificatePem, client.privateKeyPem, "not a certificate");
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Server certificate must be PEM.");
                throw;
            }
        },
        std::invalid_argument);
    try {
        MTLSChannelCredentials::fromPem(QStringLiteral("nothing"), client.privateKeyPem,
                                        identity(1).certificatePem.toUtf8());
        ADD_FAILURE() << "accepted a client certificate that is not PEM";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Client certificate must be PEM.");
    }
    // A key that belongs to another certificate fails when the credentials are built, not at the first call.
    EXPECT_THROW(MTLSChannelCredentials::fromPem(client.certificatePem, identity(1).privateKeyPem,
                                                 identity(2).certificatePem.toUtf8()),
                 std::runtime_error);
}

TEST(MTLSChannelCredentials, PinsTheServerCertificate) {
    const auto credentials = MTLSChannelCredentials::fromPem(identity(0).certificatePem, identity(0).privateKeyPem,
                                                             identity(1).certificatePem.toUtf8());
    EXPECT_EQ(credentials.pinnedBody(), MTLSChannelCredentials::pemBody(identity(1).certificatePem));
    EXPECT_FALSE(credentials.pinnedBody().contains(u'\n'));
    EXPECT_EQ(credentials.pinnedDer(), QByteArray::fromBase64(credentials.pinnedBody().toLatin1()));
    EXPECT_EQ(credentials.clientCertificatePem(), identity(0).certificatePem);
}

TEST(MTLSChannelCredentials, LoopbackHosts) {
    const struct {
        const char* host;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},    {"127.0.0.1:17080", true}, {"localhost", true}, {"localhost:80", true},
        {"::1", true},          {"[::1]:17080", true},     {"[::1]", true},     {"127.0.0.2", false},
        {"example.com", false}, {"10.0.0.1:17080", false}, {"", false},         {"127.0.0.1.example.com", false}};
    for (const auto& c : cases)
        EXPECT_EQ(MTLSChannelCredentials::isLoopbackHost(QString::fromLatin1(c.host)), c.loopback) << c.host;
}

TEST(MTLSChannelCredentials, BadCertificateDecision) {
    const QString pinned = identity(1).certificatePem;
    const QByteArray der = QByteArray::fromBase64(MTLSChannelCredentials::pemBody(pinned).toLatin1());
    const QString body = MTLSChannelCredentials::pemBody(pinned);
    // The same certificate with other line breaks is still the pinned one.
    QString relaid = pinned;
    relaid.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_TRUE(MTLSChannelCredentials::acceptsPeer(QStringLiteral("127.0.0.1"), pinned.toUtf8(), der, body));
    EXPECT_TRUE(MTLSChannelCredentials::acceptsPeer(QStringLiteral("localhost:1"), relaid.toUtf8(), der, body));
    EXPECT_FALSE(MTLSChannelCredentials::acceptsPeer(QStringLiteral("example.com"), pinned.toUtf8(), der, body));
    EXPECT_FALSE(MTLSChannelCredentials::acceptsPeer(QStringLiteral("127.0.0.1"), identity(2).certificatePem.toUtf8(),
                                                     der, body));
    EXPECT_FALSE(MTLSChannelCredentials::acceptsPeer(QStringLiteral("127.0.0.1"), QByteArray(), der, body));
}

QCoro::Task<QString> hello(quint16 port, const GrpcClientIdentity& pinned) {
    const auto credentials = MTLSChannelCredentials::fromPem(identity(0).certificatePem, identity(0).privateKeyPem,
                                                             pinned.certificatePem.toUtf8());
    HelloClient client(makeLoopbackChannel(LoopbackChannelKind::MutualTls, port, credentials.credentials()));
    hello::HelloRequest request;
    request.set_name("test");
    try {
        const auto reply = co_await client.sayHello(request, CallLimit::deadline(10s));
        co_return QString::fromStdString(reply.message());
    } catch (const GrpcCallError& error) {
        co_return error.toString();
    }
}

// The server's certificate names no address at all (CN "KorvaneClient", no subject alternative names): only the pin
// makes it acceptable.
TEST(MTLSChannelCredentials, AcceptsThePinnedCertificateWithoutItsAddress) {
    FakeHelloServer server(identity(1), true);
    EXPECT_EQ(await(hello(server.port(), identity(1))), QStringLiteral("Hello test"));
}

TEST(MTLSChannelCredentials, RefusesAnyOtherCertificate) {
    FakeHelloServer server(identity(1), true);
    const QString outcome = await(hello(server.port(), identity(2)));
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("gRPC Error (code: 14"))) << outcome.toStdString();
}

TEST(MTLSChannelCredentials, ReachesTheStandinCore) {
    DesktopCore desktop;
    ASSERT_EQ(desktop.setup(), QString());
    const auto pem = desktop.core->currentProcess()->serverCertificatePem();
    EXPECT_TRUE(pem.contains(QStringLiteral("BEGIN CERTIFICATE")));
}

} // namespace
