#include "core/logger/logging.h"
#include "http_test_support.h"
#include "temp_dir.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

using namespace httptest;
using Kind = HttpRequestError::Kind;
using testsupport::FakeHttpRequest;
using testsupport::FakeHttpResponse;
using testsupport::FakeHttpServer;

TEST_F(HttpClientTest, GetDecodesTheBodyAsAskedAndSendsTheUserAgent) {
    server.setHandler([](const FakeHttpRequest&) { return text(200, R"({"b": [1, 2], "a": "x"})"); });

    const auto json = finish(testsupport::probe(client.get(server.url(u"/list"_s))));
    ASSERT_TRUE(json.response);
    const auto& body = std::get<nlohmann::ordered_json>(json.response->body);
    EXPECT_EQ(body.dump(), R"({"b":[1,2],"a":"x"})");
    EXPECT_EQ(json.response->statusCode, 200);

    const auto plain = finish(testsupport::probe(client.get(server.url(), {.responseType = HttpResponseType::plain})));
    ASSERT_TRUE(plain.response);
    EXPECT_EQ(std::get<QString>(plain.response->body), uR"({"b": [1, 2], "a": "x"})"_s);

    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[0].target, "/list");
    EXPECT_EQ(server.requests()[0].header("user-agent"), userAgent.toUtf8());
    EXPECT_EQ(server.requests()[0].headerCount("user-agent"), 1);
}

TEST_F(HttpClientTest, BasicAuthorizationComesFromTheUrlsUserInfoOnly) {
    struct Case {
        QString userInfo;
        std::optional<QByteArray> expected;
    };
    const Case cases[] = {
        {u""_s, std::nullopt},
        {u"alice:s3cret@"_s, "Basic " + QByteArray("alice:s3cret").toBase64()},
        {u"token@"_s, "Basic " + QByteArray("token").toBase64()},
    };
    for (const Case& c : cases) {
        const int before = server.requestCount();
        const QString url = u"http://"_s + c.userInfo + u"127.0.0.1:"_s + QString::number(server.port()) + u"/s"_s;
        const auto ended = finish(testsupport::probe(client.get(url, {.responseType = HttpResponseType::bytes})));
        ASSERT_TRUE(ended.response) << c.userInfo.toStdString();
        ASSERT_EQ(server.requestCount(), before + 1);
        EXPECT_EQ(server.requests().last().header("authorization"), c.expected) << c.userInfo.toStdString();
    }
}

TEST_F(HttpClientTest, RedirectsKeepTheAuthorizationOnlyOnTheSameOrigin) {
    FakeHttpServer other([](const FakeHttpRequest&) { return text(200, "elsewhere"); });
    server.setHandler([&](const FakeHttpRequest& request) {
        FakeHttpResponse response;
        if (request.target == "/same") {
            response.status = 302;
            response.headers.emplaceBack("Location", "/final");
        } else if (request.target == "/cross") {
            response.status = 301;
            response.headers.emplaceBack("Location", other.url(u"/final"_s).toUtf8());
        } else {
            response.body = "here";
        }
        return response;
    });
    const QString base = u"http://user:pw@127.0.0.1:"_s + QString::number(server.port());

    const auto same =
        finish(testsupport::probe(client.get(base + u"/same"_s, {.responseType = HttpResponseType::plain})));
    ASSERT_TRUE(same.response);
    EXPECT_EQ(std::get<QString>(same.response->body), u"here"_s);
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(server.requests()[1].header("authorization"));

    const auto cross =
        finish(testsupport::probe(client.get(base + u"/cross"_s, {.responseType = HttpResponseType::plain})));
    ASSERT_TRUE(cross.response);
    EXPECT_EQ(std::get<QString>(cross.response->body), u"elsewhere"_s);
    ASSERT_EQ(other.requestCount(), 1);
    EXPECT_FALSE(other.requests()[0].header("authorization"));
    EXPECT_EQ(other.requests()[0].header("user-agent"), userAgent.toUtf8());
}

TEST_F(HttpClientTest, FollowsFiveRedirectsAndRefusesTheSixth) {
    server.setHandler([](const FakeHttpRequest& request) {
        const int hop = request.target.mid(1).toInt();
        if (hop == 0)
            return text(200, "arrived");
        FakeHttpResponse response;
        response.status = 307;
        response.headers.emplaceBack("Location", "/" + QByteArray::number(hop - 1));
        return response;
    });
    const auto five =
        finish(testsupport::probe(client.get(server.url(u"/5"_s), {.responseType = HttpResponseType::plain})));
    ASSERT_TRUE(five.response);
    EXPECT_EQ(std::get<QString>(five.response->body), u"arrived"_s);

    // Refused redirects may heal like any other failure: the retries run on the fake clock.
    const auto sixth = testsupport::probe(client.get(server.url(u"/6"_s), {.responseType = HttpResponseType::plain}));
    for (int i = 0; i < 4 && !sixth->done; ++i) {
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return sixth->done || (clock.pendingTimers() == 1 && clock.nextDueIn() <= std::chrono::seconds(3));
        }));
        clock.advance(std::chrono::seconds(3));
    }
    const auto six = finish(sixth);
    ASSERT_TRUE(six.error);
    EXPECT_EQ(six.error->kind, Kind::other);
    EXPECT_EQ(six.error->cause->type, HttpErrorCause::Type::protocol);
}

TEST_F(HttpClientTest, NonRedirectingThreeHundredsAndOtherStatusesAreBadResponses) {
    for (const int status : {204, 299, 300, 304, 404}) {
        server.setHandler([status](const FakeHttpRequest&) { return text(status, "x"); });
        const auto ended =
            finish(testsupport::probe(client.get(server.url(), {.responseType = HttpResponseType::bytes})));
        if (status < 300) {
            EXPECT_TRUE(ended.response) << status;
            continue;
        }
        ASSERT_TRUE(ended.error) << status;
        EXPECT_EQ(ended.error->kind, Kind::badResponse) << status;
        EXPECT_EQ(ended.error->response->statusCode, status);
    }
}

TEST_F(HttpClientTest, MalformedUrlsFailWithAFormatErrorBeforeAnythingIsSent) {
    for (const QString& url :
         {u"not a url"_s, u"http://"_s, u"ftp://127.0.0.1/x"_s, u"http://exa mple.com/"_s, u""_s, u"http://[::1/"_s}) {
        const auto ended = finish(testsupport::probe(client.get(url)));
        ASSERT_TRUE(ended.error) << url.toStdString();
        EXPECT_EQ(ended.error->kind, Kind::other);
        ASSERT_TRUE(ended.error->cause);
        EXPECT_EQ(ended.error->cause->type, HttpErrorCause::Type::format);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(UserAgentGuard, KeepsOnlyAnOwnNonEmptyUserAgent) {
    using Headers = HttpHeaders;
    struct Case {
        Headers given;
        Headers expected;
    };
    const QByteArray ours = userAgent.toUtf8();
    const Case cases[] = {
        {{}, {{"User-Agent", ours}}},
        {{{"Accept", "*/*"}}, {{"Accept", "*/*"}, {"User-Agent", ours}}},
        {{{"user-agent", "Custom/2"}}, {{"user-agent", "Custom/2"}}},
        {{{"USER-AGENT", "  "}}, {{"User-Agent", ours}}},
        {{{"User-Agent", ""}, {"user-agent", "Second/1"}}, {{"User-Agent", ours}}},
        {{{"User-Agent", "Mozilla/5.0"}}, {{"User-Agent", ours}}},
        {{{"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Firefox/120.0"}},
         {{"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Firefox/120.0"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppHttpClient::guardUserAgent(c.given, userAgent), c.expected);
}

TEST(HttpRequestErrorText, AppLogShowsTheErrorWithoutUserInfoOrQuery) {
    const QTemporaryDir dir = testsupport::makeTempDir();
    LogRoot root;
    Logging logging(root);
    logging.start();
    const QString path = dir.filePath(u"app.log"_s);
    ASSERT_TRUE(logging.addFile(path));

    HttpResponse response;
    response.statusCode = 503;
    const HttpRequestError error(
        Kind::badResponse, u"HTTP status 503"_s,
        HttpRequestInfo{u"GET"_s, QUrl(u"https://alice:pw@sub.example:8443/s/list?token=abc#f"_s)}, response);
    Logger(u"infra.ProfileRepository"_s, &root).severe(u"download failed"_s, platform::Error::of(error));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(content.contains(
        u"download failed: HttpRequestError(badResponse, HTTP status 503) GET https://sub.example:8443/s/list status 503"_s))
        << content.toStdString();
    EXPECT_FALSE(content.contains(u"alice"_s));
    EXPECT_FALSE(content.contains(u"pw"_s));
    EXPECT_FALSE(content.contains(u"token"_s));
}

TEST_F(HttpClientTest, ErrorsOfRealRequestsNameTheUrlWithoutItsSecrets) {
    server.setHandler([](const FakeHttpRequest&) { return text(404); });
    const QString url = u"http://me:hunter2@127.0.0.1:"_s + QString::number(server.port()) + u"/sub?token=t0k"_s;
    const auto ended = finish(testsupport::probe(client.get(url)));
    ASSERT_TRUE(ended.error);
    const QString textForm = ended.error->toString();
    EXPECT_TRUE(textForm.contains(u"/sub"_s)) << textForm.toStdString();
    EXPECT_FALSE(textForm.contains(u"hunter2"_s) || textForm.contains(u"t0k"_s) || textForm.contains(u"me:"_s))
        << textForm.toStdString();
    EXPECT_EQ(QString::fromUtf8(ended.error->what()), textForm);
}

TEST_F(HttpClientTest, PortProbeAnswersWhetherSomethingListens) {
    const auto open = testsupport::probe(client.isPortOpen(server.port()));
    const auto closed = testsupport::probe(client.isPortOpen(FakeHttpServer::unusedPort()));
    const auto zero = testsupport::probe(client.isPortOpen(0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return open->done && closed->done && zero->done; }));
    EXPECT_EQ(open->value, true);
    EXPECT_EQ(closed->value, false);
    EXPECT_EQ(zero->value, false);
}

TEST_F(HttpClientTest, SetProxyPortLogsThePort) {
    LogRoot& root = processLogRoot();
    QStringList lines;
    const auto subscription = root.listen([&](const LogRecord& record) {
        if (record.loggerName == u"infra.AppHttpClient")
            lines.append(record.message);
    });
    client.setProxyPort(12334);
    EXPECT_EQ(lines, QStringList{u"setting proxy port: [12334]"_s});
    EXPECT_EQ(client.port(), 12334);
}

} // namespace
