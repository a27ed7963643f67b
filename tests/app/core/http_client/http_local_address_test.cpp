// Links that must not reach this machine: names that resolve here and redirects that lead here are checked at the
// address each hop connects to. Then the local proxy's refusal of its secret, and a total deadline that is final.
#include "core/http_client/http_exchange.h"
#include "core/http_client/local_address.h"
#include "hostile_http_server.h"
#include "http_test_support.h"
#include "raw_http_server.h"

#include <QTcpServer>

using namespace Qt::StringLiterals;

namespace {

using namespace httptest;
using namespace std::chrono_literals;
using Kind = HttpRequestError::Kind;
using CauseType = HttpErrorCause::Type;

// Every name of the test resolves to the loopback address, as a hosts-file entry or a DNS record would make it.
HostResolver resolvingHere(int* lookups = nullptr) {
    return [lookups](const QString&, QObject*, std::function<void(QList<QHostAddress>)> done) {
        if (lookups)
            ++*lookups;
        done({QHostAddress(QHostAddress::LocalHost)});
    };
}

TEST(LocalAddress, RangesOfThisMachineAndItsOwnNetworks) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},      {"127.8.9.10", true},       {"0.0.0.0", true},        {"10.1.2.3", true},
        {"172.16.0.1", true},     {"172.31.255.255", true},   {"172.32.0.1", false},    {"192.168.1.1", true},
        {"169.254.1.1", true},    {"::1", true},              {"::", true},             {"fe80::1", true},
        {"fc00::1", true},        {"fd12:3456::1", true},     {"::ffff:127.0.0.1", true}, {"::ffff:10.0.0.1", true},
        {"8.8.8.8", false},       {"100.64.0.1", false},      {"2001:db8::1", false},   {"::ffff:8.8.8.8", false},
        {"192.169.0.1", false},   {"11.0.0.1", false},
    };
    for (const auto& [text, local] : cases)
        EXPECT_EQ(isLocalAddress(QHostAddress(QString::fromLatin1(text))), local) << text;
    EXPECT_TRUE(namesLocalHost(u"LOCALHOST"_s));
    EXPECT_TRUE(namesLocalHost(u"api.localhost"_s));
    EXPECT_TRUE(namesLocalHost(u"localhost."_s));
    EXPECT_TRUE(namesLocalHost(u"api.localhost."_s));
    EXPECT_TRUE(namesLocalHost(u"192.168.0.10"_s));
    EXPECT_FALSE(namesLocalHost(u"sub.example.org"_s));
}

TEST_F(HttpClientTest, APublicOnlyRequestNeverConnectsToAnAddressOfThisMachine) {
    server.setHandler([](const testsupport::FakeHttpRequest&) { return text(200, "secret of a local service"); });
    int lookups = 0;
    client.setResolver(resolvingHere(&lookups));
    const QString port = QString::number(server.port());
    const QStringList urls{u"http://inner.example:"_s + port + u"/admin"_s, u"http://127.0.0.1:"_s + port + u"/admin"_s,
                           u"http://[::ffff:127.0.0.1]:"_s + port + u"/admin"_s,
                           u"https://inner.example:"_s + port + u"/admin"_s};
    for (const QString& url : urls) {
        const auto ended = finish(testsupport::probe(
            client.get(url, {.responseType = HttpResponseType::plain, .publicAddressesOnly = true})));
        ASSERT_TRUE(ended.error) << url.toStdString();
        EXPECT_EQ(ended.error->kind, Kind::other) << url.toStdString();
        EXPECT_EQ(ended.error->message, u"The link leads to a local address"_s) << url.toStdString();
        EXPECT_EQ(causeOf(ended), CauseType::protocol) << url.toStdString();
    }
    EXPECT_EQ(lookups, 2); // the literals need none
    EXPECT_EQ(server.requestCount(), 0);

    // Without the rule the loopback link is reached.
    const auto allowed = finish(testsupport::probe(client.get(urls[1], {.responseType = HttpResponseType::plain})));
    ASSERT_TRUE(allowed.response);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpClientTest, EveryRedirectIsCheckedAtTheAddressItLeadsTo) {
    const QString port = QString::number(server.port());
    server.setHandler([port](const testsupport::FakeHttpRequest& request) {
        testsupport::FakeHttpResponse moved = text(302);
        if (request.target == "/to-literal")
            moved.headers.emplaceBack("Location", ("http://127.0.0.2:" + port + "/admin").toUtf8());
        else if (request.target == "/to-name")
            moved.headers.emplaceBack("Location", ("http://sneaky.example:" + port + "/admin").toUtf8());
        else
            return text(200, "local service");
        return moved;
    });
    // Here the first server's address counts as allowed; 127.0.0.2 stands for a local service.
    const auto allowOne = [](const QHostAddress& address) { return address == QHostAddress(QHostAddress::LocalHost); };
    for (const char* path : {"/to-literal", "/to-name"}) {
        HttpExchangeRequest request;
        request.url = QUrl(server.url(QString::fromLatin1(path)));
        request.addressAllowed = allowOne;
        request.resolver = [](const QString&, QObject*, std::function<void(QList<QHostAddress>)> done) {
            done({QHostAddress(u"127.0.0.2"_s)});
        };
        const auto outcome = testsupport::probe(runHttpExchange(request, clock));
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done; }));
        ASSERT_TRUE(outcome->value && !*outcome->value) << path;
        EXPECT_EQ(outcome->value->error().error.message, u"The link leads to a local address"_s) << path;
    }
    // Only the two first hops reached a server.
    EXPECT_EQ(server.requestCount(), 2);
}

// A proxy that looks names up itself (or a name that resolves anew) could reach this machine: a checked request goes
// through the proxy as a tunnel to the address the client checked, with the name only in "Host", whatever the scheme.
TEST_F(HttpClientTest, ThroughTheLocalProxyACheckedRequestGoesToTheAddressItChecked) {
    testsupport::RawHttpServer proxy({QByteArray(), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nlinks"});
    proxy.openTunnels();
    client.setProxyPort(proxy.port());
    client.setSecret(u"s3cret"_s);
    client.setResolver([](const QString&, QObject*, std::function<void(QList<QHostAddress>)> done) {
        done({QHostAddress(u"203.0.113.7"_s)});
    });
    const auto ended = finish(testsupport::probe(client.get(
        u"http://pub.example:18082/inner?x=1"_s,
        {.responseType = HttpResponseType::plain, .publicAddressesOnly = true})));
    ASSERT_TRUE(ended.response) << (ended.error ? ended.error->toString().toStdString() : "");
    EXPECT_EQ(std::get<QString>(ended.response->body), u"links"_s);
    const QList<QByteArray> sent = proxy.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].startsWith("CONNECT 203.0.113.7:18082 HTTP/1.1\r\n")) << sent[0].toStdString();
    const QByteArray credentials = "Proxy-Authorization: Basic " + QByteArray("korvane:s3cret").toBase64();
    EXPECT_TRUE(sent[0].contains(credentials));
    EXPECT_TRUE(sent[1].startsWith("GET /inner?x=1 HTTP/1.1\r\nHost: pub.example:18082\r\n")) << sent[1].toStdString();
    EXPECT_FALSE(sent[1].toLower().contains("proxy-authorization"));
}

// The local proxy refuses the secret: the same words for a plain request and for a tunnel, and never the direct
// route, even when the proxy closes at once without saying so.
TEST_F(HttpClientTest, AProxyThatRefusesTheSecretIsNeverBypassed) {
    QTcpServer origin;
    ASSERT_TRUE(origin.listen(QHostAddress::LocalHost));
    int originConnections = 0;
    QObject::connect(&origin, &QTcpServer::newConnection, [&] {
        ++originConnections;
        delete origin.nextPendingConnection();
    });
    const QByteArray refusal = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                               "Proxy-Authenticate: Basic realm=\"core\"\r\nContent-Length: 0\r\n\r\n";
    for (const char* scheme : {"http", "https"}) {
        testsupport::RawHttpServer proxy({refusal, refusal});
        client.setProxyPort(proxy.port());
        client.setSecret(u"wrong"_s);
        const QString url = QString::fromLatin1(scheme) + u"://127.0.0.1:"_s + QString::number(origin.serverPort()) +
                            u"/sub"_s;
        const auto ended = finish(testsupport::probe(client.get(url, {.responseType = HttpResponseType::plain})));
        ASSERT_TRUE(ended.error) << scheme;
        EXPECT_EQ(ended.error->kind, Kind::badResponse) << scheme;
        EXPECT_EQ(ended.error->message, u"The local proxy refused the credentials"_s) << scheme;
        ASSERT_TRUE(ended.error->response) << scheme;
        EXPECT_EQ(ended.error->response->statusCode, 407) << scheme;
        ASSERT_EQ(proxy.requests().size(), 1) << scheme;
        EXPECT_EQ(proxy.requests()[0].startsWith("CONNECT "), QByteArray(scheme) == "https") << scheme;
        const QByteArray credentials = "Proxy-Authorization: Basic " + QByteArray("korvane:wrong").toBase64();
        EXPECT_TRUE(proxy.requests()[0].contains(credentials)) << scheme;
    }
    // A real pause: no connection to the origin is an absence on the network, which only time can show.
    QTest::qWait(20);
    EXPECT_EQ(originConnections, 0);
}

// A request that reached its total deadline would trickle again if asked again: it is not retried.
TEST_F(HttpClientTest, ATotalDeadlineIsNotRetried) {
    QTemporaryDir dir = testsupport::makeTempDir();
    testsupport::HostileHttpServer trickle({.head = "HTTP/1.1 200 OK\r\n\r\n", .streamBytes = -1, .dripMs = 2});
    qint64 received = 0;
    const auto request = testsupport::probe(client.download(
        trickle.url(), dir.filePath(u"f"_s), std::nullopt,
        {.onReceiveProgress = [&](qint64 bytes, qint64) { received = bytes; }, .retry = true, .deadline = 1min}));
    for (int step = 0; step < 20 && !request->done; ++step) {
        const qint64 before = received;
        ASSERT_TRUE(testsupport::waitUntil([&] { return received > before || request->done; }));
        clock.advance(10s);
    }
    const auto ended = finish(request);
    ASSERT_TRUE(ended.error);
    EXPECT_EQ(ended.error->kind, Kind::receiveTimeout);
    EXPECT_EQ(causeOf(ended), CauseType::limit);
    // No retry waits: nothing more needs the clock.
    EXPECT_EQ(trickle.connections(), 1);
}

} // namespace
