/*
 * Tells which way a request travels by giving the origin server and a stub proxy different
 * answers, "direct" and "via proxy". The body the caller gets and the request counts of the two
 * servers then show the route. The proxy port and the secret are set on a client that already
 * exists, so a change has to take effect on its next request.
 */
#include "http_test_support.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

using namespace httptest;
using Kind = HttpRequestError::Kind;
using testsupport::FakeHttpRequest;
using testsupport::FakeHttpServer;

class HttpProxyRouteTest : public HttpClientTest {
protected:
    void SetUp() override {
        server.setHandler([](const FakeHttpRequest&) { return text(200, "direct"); });
    }

    Ended fetch() {
        return finish(testsupport::probe(client.get(server.url(u"/sub"_s), {.responseType = HttpResponseType::plain})));
    }

    // A failed request gives an empty string, so the comparison fails instead of reading an absent
    // response. std::get needs a QString in the body, which is why fetch() asks for a plain
    // response.
    static QString bodyOf(const Ended& ended) {
        return ended.response ? std::get<QString>(ended.response->body) : QString();
    }
};

TEST_F(HttpProxyRouteTest, WithoutAListeningProxyRequestsGoDirect) {
    // Port 0 and a port without a listener must both end at the origin, with one request each,
    // hence the count of 2 below.
    for (const int port : {0, static_cast<int>(FakeHttpServer::unusedPort())}) {
        client.setProxyPort(port);
        EXPECT_EQ(bodyOf(fetch()), u"direct"_s) << port;
    }
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(HttpProxyRouteTest, AListeningProxyCarriesTheRequestWithoutCredentialsWhenNoSecretIsSet) {
    FakeHttpServer proxy(testsupport::proxyStubHandler());
    client.setProxyPort(proxy.port());

    const Ended ended = fetch();
    EXPECT_EQ(bodyOf(ended), u"via proxy"_s);
    EXPECT_EQ(server.requestCount(), 0);
    ASSERT_EQ(proxy.requestCount(), 1);
    // A plain HTTP request sent through a proxy names the full URL as its target, where a direct
    // one names just the path.
    EXPECT_EQ(proxy.requests()[0].target, server.url(u"/sub"_s).toUtf8());
    EXPECT_FALSE(proxy.requests()[0].header("proxy-authorization"));
    EXPECT_EQ(proxy.requests()[0].header("user-agent"), userAgent.toUtf8());
}

TEST_F(HttpProxyRouteTest, WithASecretTheProxyGetsTheFixedUserAndTheSecret) {
    FakeHttpServer proxy(testsupport::proxyStubHandler(std::pair(u"korvane"_s, u"s3cret"_s)));
    client.setProxyPort(proxy.port());

    // Without the secret the proxy refuses, and the failure is not quietly sent direct.
    const auto refused = finish(testsupport::probe(
        client.download(server.url(u"/sub"_s), QDir::temp().filePath(u"unused"_s), std::nullopt, {.retry = false})));
    // A retry delay would run on the fake clock, which nothing here advances, so the download
    // above turns retries off.
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(server.requestCount(), 0);

    client.setSecret(u"s3cret"_s);
    const Ended carried = fetch();
    EXPECT_EQ(bodyOf(carried), u"via proxy"_s) << (carried.error ? carried.error->toString().toStdString() : "");

    // Basic credentials are the Base64 form of user:secret. The last recorded request is the one
    // sent after setSecret().
    EXPECT_EQ(proxy.requests().last().header("proxy-authorization"),
              "Basic " + QByteArray("korvane:s3cret").toBase64());
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
