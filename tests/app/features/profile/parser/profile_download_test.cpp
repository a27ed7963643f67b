/*
 * Drives downloadProfile through its two ways of fetching: the core is asked first, and the client
 * sends its own HTTP request when the core gives no usable answer. The tests check how the two
 * outcomes merge into one failure, with a "core:" and an "app:" line, and which failures earn the
 * single retry a second later. They also cover cancellation, the size cap, refused redirects and
 * the headers handed back. Waits depend on the fixture's fake clock, so a test that expects a
 * retry first waits for its notice and then advances the clock.
 */
#include "parser_test_support.h"
#include "raw_http_server.h"

namespace {

using namespace Qt::StringLiterals;

using namespace parsertest;
using json = nlohmann::ordered_json;

class ProfileDownloadTest : public ParserTest {
protected:
    // Returns while the download is still running, so a test can step in between. The retry
    // callback writes to the fixture, which therefore has to outlive the task.
    std::shared_ptr<testsupport::TaskProbe<Outcome<FlatHeaders>>> download(const QString& url,
                                                                           std::optional<HttpCancelToken> token = {}) {
        return start(parser->downloadProfile(url, path(), std::move(token),
                                             [this](const DownloadRetryNotice& notice) { notices.append(notice); }));
    }

    // One entry per announced retry; an empty list after a failure shows that the first attempt
    // was final.
    QList<DownloadRetryNotice> notices;
};

TEST_F(ProfileDownloadTest, CoreAnswerIsUsedWithoutAnyHttpRequest) {
    // The two spellings of x-twice fold into one key, whose values become an array in the order
    // they came.
    core.answer(coreReply(200, "vless://a\nvless://b",
                          {{"Profile-Title", "Mine"}, {"X-Twice", "1"}, {"x-twice", "2"}, {"Subscription-Userinfo", "upload=1"}}));
    // The blanks around the address are trimmed before the core is asked, as the recorded URL
    // below shows.
    const auto result = finish(download(QStringLiteral("  http://127.0.0.1:1/sub  ")));
    ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
    // Names are lower-cased, so a header the server wrote with capitals is found by its key.
    EXPECT_EQ(result->values, (json{{"profile-title", "Mine"},
                                    {"x-twice", json::array({"1", "2"})},
                                    {"subscription-userinfo", "upload=1"}}));
    EXPECT_EQ(readFile(path()), QByteArrayLiteral("vless://a\nvless://b"));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(core.state->urls, QStringList{QStringLiteral("http://127.0.0.1:1/sub")});
    EXPECT_EQ(core.state->userAgents, QStringList{userAgent});
}

// Both ways fail here, and the core's definite 404 decides the problem and the status, while the
// client's timeout adds just its line of detail.
TEST_F(ProfileDownloadTest, CoreNotFoundBeatsAnHttpTimeoutAndIsNotRetried) {
    core.answer(coreReply(404));
    server.setHandler([](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse silent;
        silent.neverAnswer = true;
        return silent;
    });
    const auto probe = download(server.url(QStringLiteral("/sub")));
    // The request has to be under way before the clock moves, so that the 16 seconds run past the
    // client's limit of 15 during this request.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 1; }));
    clock.advance(std::chrono::seconds(16));
    const auto result = finish(probe);
    ASSERT_FALSE(result.has_value());
    const auto* failure = std::get_if<ProfileDownloadFailure>(&result.error().value());
    ASSERT_NE(failure, nullptr) << result.error().toString().toStdString();
    EXPECT_EQ(failure->problem, DownloadProblem::notFound);
    EXPECT_EQ(failure->statusCode, 404);
    // The prefix alone is compared, which leaves the wording of the timeout open.
    EXPECT_TRUE(failure->detail.startsWith(u"core: HTTP 404\napp: ")) << failure->detail.toStdString();
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(core.state->calls, 1);
}

TEST_F(ProfileDownloadTest, UnavailableCoreAndServerErrorIsRetriedOnceAfterOneSecond) {
    // One entry is enough for both attempts, because the last behaviour in the script repeats.
    core.unavailable();
    server.setHandler([](const testsupport::FakeHttpRequest&) { return answer(503, "busy"); });
    const auto probe = download(server.url(QStringLiteral("/sub")));
    // The notice comes after the first attempt has failed and before the wait has passed, so both
    // call counts are still one here.
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices.first().failure.problem, DownloadProblem::serverError);
    EXPECT_EQ(notices.first().failure.statusCode, 503);
    EXPECT_EQ(notices.first().failure.detail, u"core: unavailable\napp: HTTP 503");
    // The notice names the attempt to come: number 2 of 2.
    EXPECT_EQ(notices.first().next, 2);
    EXPECT_EQ(notices.first().of, 2);
    EXPECT_EQ(server.requestCount(), 1);

    // Nothing happens before the second has passed.
    clock.advance(std::chrono::milliseconds(999));
    // Gives a retry that came due too early the chance to run and show up in the count; 999 ms
    // must not be enough, and the 1 ms after it completes the second.
    QCoreApplication::processEvents();
    EXPECT_EQ(core.state->calls, 1);
    clock.advance(std::chrono::milliseconds(1));
    const auto result = finish(probe);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(core.state->calls, 2);
    EXPECT_EQ(server.requestCount(), 2);
    // The second failure brings no notice, since no attempt follows it.
    EXPECT_EQ(notices.size(), 1);
    const auto* failure = std::get_if<ProfileDownloadFailure>(&result.error().value());
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->problem, DownloadProblem::serverError);
}

TEST_F(ProfileDownloadTest, RetrySucceedsOnTheSecondAttempt) {
    core.unavailable();
    int served = 0;
    // The handler counts its own calls: the first gets 503, later ones get 200 with a body. The
    // counter is captured by reference and lives until the test has finished the task.
    server.setHandler([&served](const testsupport::FakeHttpRequest&) {
        return ++served == 1 ? answer(503) : answer(200, "trojan://x", {{"Profile-Title", "Later"}});
    });
    const auto probe = download(server.url(QStringLiteral("/sub")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.size() == 1; }));
    clock.advance(std::chrono::seconds(1));
    const auto result = finish(probe);
    ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
    EXPECT_EQ(result->values.value("profile-title", ""), "Later");
    EXPECT_EQ(readFile(path()), QByteArrayLiteral("trojan://x"));
}

// The clock stays still in this test, so the token is the one thing that can end the wait for the
// retry.
TEST_F(ProfileDownloadTest, CancelDuringTheWaitEndsAtOnce) {
    core.unavailable();
    server.setHandler([](const testsupport::FakeHttpRequest&) { return answer(502); });
    HttpCancelToken token;
    // The token is passed as a copy, and cancelling the test's own copy still reaches the
    // download.
    const auto probe = download(server.url(QStringLiteral("/sub")), token);
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.size() == 1; }));
    token.cancel();
    const auto result = finish(probe);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ProfileFailure::cancelByUser(ProfileParser::downloadCanceledMessage));
    EXPECT_EQ(core.state->calls, 1);
    EXPECT_EQ(server.requestCount(), 1);
}

// The hanging core throws once it is cancelled. That must come out as a cancel by the user and not
// count as an unavailable core, which would lead on to an HTTP request.
TEST_F(ProfileDownloadTest, CancelDuringTheCoreCall) {
    core.hang();
    HttpCancelToken token;
    const auto probe = download(server.url(QStringLiteral("/sub")), token);
    ASSERT_TRUE(testsupport::waitUntil([&] { return core.state->calls == 1; }));
    token.cancel();
    const auto result = finish(probe);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ProfileFailure::cancelByUser(ProfileParser::downloadCanceledMessage));
    EXPECT_EQ(server.requestCount(), 0);
}

// 502 and 503 are both server errors, so neither outranks the other by kind; the notice then
// carries the core's status, and the detail keeps both.
TEST_F(ProfileDownloadTest, BothWaysWithServerErrorsKeepTheCoreStatus) {
    core.answer(coreReply(502));
    server.setHandler([](const testsupport::FakeHttpRequest&) { return answer(503); });
    const auto probe = download(server.url(QStringLiteral("/sub")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices.first().failure.statusCode, 502);
    EXPECT_EQ(notices.first().failure.detail, u"core: HTTP 502\napp: HTTP 503");
    clock.advance(std::chrono::seconds(1));
    // The result does not matter here, but the second attempt should end before the fixture it
    // uses is torn down.
    finish(probe);
}

// Status 0 with an error set means that the core got no HTTP answer. The client's 403 therefore
// decides the problem and the status, while the core's error text stays in the detail. A denied
// download is not retried, so the clock need not move.
TEST_F(ProfileDownloadTest, CoreNetworkErrorDetailAndTheHttpAnswer) {
    core.answer(coreReply(0, {}, {}, kcore::FETCH_URL_ERROR_TIMEOUT, "i/o timeout"));
    server.setHandler([](const testsupport::FakeHttpRequest&) { return answer(403); });
    const auto result = finish(download(server.url(QStringLiteral("/sub"))));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ProfileFailure::download(DownloadProblem::denied, 403,
                                                       QStringLiteral("core: i/o timeout\napp: HTTP 403")));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(ProfileDownloadTest, UserInfoInTheUrlBecomesBasicAuthorization) {
    core.unavailable();
    server.setHandler([](const testsupport::FakeHttpRequest&) { return answer(200, "ss://x"); });
    QString url = server.url(QStringLiteral("/sub"));
    // Puts the user name and password into the address; the server must then receive them as an
    // Authorization header.
    url.replace(QStringLiteral("http://"), QStringLiteral("http://user:secret@"));
    const auto result = finish(download(url));
    ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().header("authorization"),
              QByteArray("Basic " + QByteArrayLiteral("user:secret").toBase64()));
}

// The number of values decides the shape: one gives a plain string, two give an array, and none
// gives an empty array, so the key is kept.
TEST_F(ProfileDownloadTest, FlattenHeaders) {
    const auto flat = ProfileParser::flattenHeaders(
        {{QStringLiteral("a"), {QStringLiteral("1")}},
         {QStringLiteral("b"), {QStringLiteral("1"), QStringLiteral("2")}},
         {QStringLiteral("c"), {}}});
    EXPECT_EQ(flat.values, (json{{"a", "1"}, {"b", json::array({"1", "2"})}, {"c", json::array()}}));
}

TEST_F(ProfileDownloadTest, AnEndlessSubscriptionIsRefusedAsTooLargeAndNothingIsStored) {
    core.unavailable();
    server.setHandler([](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse endless = answer(200);
        // A length is sent, but the body goes on past what a profile may be.
        endless.streamedBodySize = ProfileParser::maxSubscriptionBytes + 1024 * 1024;
        return endless;
    });
    const auto result = finish(download(server.url(QStringLiteral("/sub"))));
    ASSERT_FALSE(result.has_value());
    const auto* failure = std::get_if<ProfileDownloadFailure>(&result.error().value());
    ASSERT_TRUE(failure) << result.error().toString().toStdString();
    EXPECT_EQ(failure->problem, DownloadProblem::tooLarge);
    EXPECT_TRUE(notices.isEmpty()) << "a too-large body is not worth a second attempt";
    EXPECT_FALSE(QFile::exists(path()));

    // The core's answer is held to the same cap.
    core.state->script.clear();
    // One byte over the cap, the smallest body that must be refused.
    core.answer(coreReply(200, std::string(static_cast<std::size_t>(ProfileParser::maxSubscriptionBytes) + 1, 'x')));
    // The client's own request must fail as well, or it would rescue the download. A retry would
    // leave finish() waiting, as nothing advances the clock.
    server.setHandler([](const testsupport::FakeHttpRequest&) { return answer(410); });
    const auto fromCore = finish(download(server.url(QStringLiteral("/sub"))));
    ASSERT_FALSE(fromCore.has_value());
    EXPECT_TRUE(fromCore.error().toString().contains(QStringLiteral("core: the body exceeds")))
        << fromCore.error().toString().toStdString();
    EXPECT_FALSE(QFile::exists(path()));
}

// The server says yes, then sends a body the client cannot take: the details say what happened rather than the
// status, and the same answer is not asked for again.
TEST_F(ProfileDownloadTest, ABodyThatCannotBeTakenIsNamedAndNotAskedAgain) {
    core.unavailable();
    // In the first reply the chunk "hello" is well formed, but "zz" is no hexadecimal chunk size.
    // The second announces 99999999999 bytes, above the limit of 67108864, and is refused for that
    // announcement although five bytes follow.
    const struct {
        QByteArray reply;
        QString detail;
        DownloadProblem problem;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n",
         u"app: HTTP 200, then: The chunked body is malformed (HttpProtocolError: Invalid chunked body)"_s,
         DownloadProblem::unknown},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nhello",
         u"app: HTTP 200, then: The response is too large (LimitError: The body exceeds 67108864 bytes)"_s,
         DownloadProblem::tooLarge},
    };
    for (const auto& c : cases) {
        // Hides the fixture's server of the same name. A new one per case starts with an empty
        // request list, so the count of one below holds for both.
        testsupport::RawHttpServer server({c.reply});
        const auto result = finish(download(server.url(u"/sub"_s)));
        ASSERT_FALSE(result.has_value());
        const auto* failure = std::get_if<ProfileDownloadFailure>(&result.error().value());
        ASSERT_NE(failure, nullptr) << result.error().toString().toStdString();
        EXPECT_EQ(failure->detail, u"core: unavailable\n"_s + c.detail);
        EXPECT_EQ(failure->problem, c.problem);
        EXPECT_TRUE(notices.isEmpty()) << c.detail.toStdString();
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_FALSE(QFile::exists(path()));
    }
}

// The subscription's own server, named by a public name, redirects the client's download to a service of this
// machine (by its address, or by a name that resolves here): the hop is refused before it connects, nothing is
// stored, and asking again would meet the same redirect.
TEST_F(ProfileDownloadTest, ASubscriptionServerCannotLeadTheDownloadIntoThisMachine) {
    core.unavailable();
    // Keeps real name lookups out of the test: whatever name the client asks for resolves to the
    // loopback address, which makes the second location a local one too.
    client->setResolver([](const QString&, QObject*, std::function<void(QList<QHostAddress>)> done) {
        done({QHostAddress(QHostAddress::LocalHost)});
    });
    // The first target is local by its literal address, the second by what its name resolves to;
    // both hops must be refused.
    const QByteArray locations[] = {"http://127.0.0.1:8080/admin", "http://sneaky.example/admin"};
    for (const QByteArray& location : locations) {
        // The local proxy: it answers the probe, then plays the subscription's server and, asked, the local service.
        const QByteArray redirect = "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
        // The third reply is bait: if the hop were followed, the download would succeed and store
        // it, and the request count below would be two.
        testsupport::RawHttpServer proxy(
            {QByteArray(), redirect, "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nvless://local-secret"});
        client->setProxyPort(proxy.port());
        const auto result = finish(download(QStringLiteral("http://sub.example:18082/sub")));
        ASSERT_FALSE(result.has_value()) << location.toStdString();
        const auto* failure = std::get_if<ProfileDownloadFailure>(&result.error().value());
        ASSERT_NE(failure, nullptr) << result.error().toString().toStdString();
        EXPECT_TRUE(failure->detail.contains(u"Local address not allowed")) << failure->detail.toStdString();
        // Not a server that refused the connection: nothing that the user could wait out.
        EXPECT_EQ(failure->problem, DownloadProblem::unknown);
        EXPECT_TRUE(notices.isEmpty()) << location.toStdString();
        EXPECT_FALSE(QFile::exists(path()));
        EXPECT_EQ(proxy.requests().size(), 1) << location.toStdString();
    }
}

// The carriage return, the line feed and the escape byte go, while the printable rest stays, so
// "[31m" survives as plain text and the value cannot break into a second header line.
TEST_F(ProfileDownloadTest, ControlCharactersAreDroppedFromHeaderValues) {
    core.answer(coreReply(200, "vless://a", {{"Profile-Title", "Evil\r\nX-Injected: 1\x1b[31m"}}));
    const auto result = finish(download(QStringLiteral("https://h.example/sub")));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->values, (json{{"profile-title", "EvilX-Injected: 1[31m"}}));
}

} // namespace
