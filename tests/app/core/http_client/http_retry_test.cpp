/*
 * Checks when a failed request is sent again, how long the client waits first, and how cancelling
 * and time-outs cut this short. The client's timers run on a fake clock while the requests cross a
 * real local connection, so each test first waits until the server has seen a request and only
 * then advances the clock. Server request counts and the number of pending timers serve as
 * evidence. The last two tests need no server: one checks the retry policy as a table, the other a
 * cancel token destroyed by its own callback.
 */
#include "core/http_client/http_retry_policy.h"
#include "http_test_support.h"

using namespace Qt::StringLiterals;

namespace {

using namespace httptest;
using namespace std::chrono_literals;
using Kind = HttpRequestError::Kind;
using testsupport::FakeHttpRequest;
using testsupport::FakeHttpResponse;

// Adds one step of a retry sequence to the client fixture. Calls must follow the order of the
// sends, because each one leaves the clock at the moment the next request is due.
class HttpRetryTest : public HttpClientTest {
protected:
    // Lets the request that is due reach the server, then moves the clock by the retry delay.
    void expectSentThenWait(int count, std::chrono::milliseconds delay) {
        // Once the answer has been taken in, the retry delay is the only timer left.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            // The count uses >= so that a surplus request ends the wait and is then reported by
            // the exact check below, not by a time-out. Advancing the clock before the retry timer
            // exists would start the delay late and spoil the timing that follows.
            return server.requestCount() >= count && clock.pendingTimers() == 1 && clock.nextDueIn() == delay;
        }));
        EXPECT_EQ(server.requestCount(), count);
        // Stops one millisecond short of the delay: for 2s the clock moves 1999 ms, and the
        // request must still be held back.
        clock.advance(delay - 1ms);
        // A real pause: no early resend is an absence on the network, which only time can show.
        QTest::qWait(20);
        EXPECT_EQ(server.requestCount(), count) << "resent before its delay";
        // The last millisecond makes the resend due. It goes out asynchronously, so the next call
        // or finish() has to wait for it.
        clock.advance(1ms);
    }
};

TEST_F(HttpRetryTest, AnUnavailableServerIsAskedFourTimesOneTwoAndThreeSecondsApart) {
    server.setHandler([](const FakeHttpRequest&) { return text(503, "busy"); });
    const auto request = testsupport::probe(client.get(server.url()));
    // Each count includes the first request: after request 1 the wait is 1s, after 2 it is 2s,
    // after 3 it is 3s. The fourth answer is final, so finish() needs no further clock step.
    expectSentThenWait(1, 1s);
    expectSentThenWait(2, 2s);
    expectSentThenWait(3, 3s);
    const auto ended = finish(request);
    ASSERT_TRUE(ended.error);
    EXPECT_EQ(ended.error->kind, Kind::badResponse);
    EXPECT_EQ(ended.error->response->statusCode, 503);
    EXPECT_EQ(server.requestCount(), 4);
}

TEST_F(HttpRetryTest, ARetryThatSucceedsAnswersTheCaller) {
    // The count already includes the request being answered, so requests 1 and 2 get a 502 and
    // request 3 gets the body.
    server.setHandler(
        [this](const FakeHttpRequest&) { return server.requestCount() < 3 ? text(502) : text(200, "[1]"); });
    const auto request = testsupport::probe(client.get(server.url()));
    expectSentThenWait(1, 1s);
    expectSentThenWait(2, 2s);
    const auto ended = finish(request);
    ASSERT_TRUE(ended.response);
    // No response type was asked for, so the body arrives as parsed JSON and is compared by its
    // dump.
    EXPECT_EQ(std::get<nlohmann::ordered_json>(ended.response->body).dump(), "[1]");
    EXPECT_EQ(server.requestCount(), 3);
    // Every resend carries the user agent again.
    for (const auto& sent : server.requests())
        EXPECT_EQ(sent.header("user-agent"), userAgent.toUtf8());
}

TEST_F(HttpRetryTest, StatusesThatCannotHealAreReportedAtOnce) {
    // 501 is the one server error in this list; the policy table below shows 503 and 599 as
    // retryable.
    for (const int status : {400, 401, 403, 404, 410, 501}) {
        server.setHandler([status](const FakeHttpRequest&) { return text(status); });
        // The server is shared by all rounds of the loop, so each round counts from where the last
        // one ended.
        const int before = server.requestCount();
        const auto ended = finish(testsupport::probe(client.get(server.url())));
        ASSERT_TRUE(ended.error) << status;
        EXPECT_EQ(ended.error->kind, Kind::badResponse);
        EXPECT_EQ(server.requestCount(), before + 1) << status;
        // With no timer left, neither a retry nor a time-out is still waiting to fire after the
        // request has ended.
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
}

TEST_F(HttpRetryTest, ADownloadWithoutRetryIsSentOnce) {
    server.setHandler([](const FakeHttpRequest&) { return text(503); });
    const QTemporaryDir dir;
    // The same 503 leads to four requests in the first test; here the option alone makes the first
    // answer final.
    const auto ended =
        finish(testsupport::probe(client.download(server.url(), dir.filePath(u"f"_s), std::nullopt, {.retry = false})));
    ASSERT_TRUE(ended.error);
    EXPECT_EQ(ended.error->kind, Kind::badResponse);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpRetryTest, CancellingDuringARetryWaitEndsWithTheFailureAndSendsNothingMore) {
    server.setHandler([](const FakeHttpRequest&) { return text(503); });
    HttpCancelToken token;
    const auto request = testsupport::probe(client.get(server.url(), {.cancelToken = token}));
    // The cancel must fall into the retry delay, not into the request itself. A single timer due
    // in 1s shows that the 503 has been taken in; cancelling earlier could end with
    // Kind::cancelled instead.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return server.requestCount() == 1 && clock.pendingTimers() == 1 && clock.nextDueIn() == 1s; }));
    token.cancel();
    // Moves past the moment the resend would have been due, so that a retry surviving the cancel
    // would show up in the count.
    clock.advance(1s);
    const auto ended = finish(request);
    ASSERT_TRUE(ended.error);
    // The caller gets the 503 that had already happened, not a cancellation, because no request
    // was running when the token was cancelled.
    EXPECT_EQ(ended.error->kind, Kind::badResponse);
    // A real pause: no second request is an absence on the network, which only time can show.
    QTest::qWait(20);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpRetryTest, ACancelledRequestIsNeverRetried) {
    testsupport::FakeHttpResponse silent;
    silent.neverAnswer = true;
    server.setHandler([&](const FakeHttpRequest&) { return silent; });
    HttpCancelToken token;
    const auto request = testsupport::probe(client.get(server.url(), {.cancelToken = token}));
    // Waiting for the server to see the request makes sure that the cancel meets one in flight.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 1; }));
    token.cancel();
    const auto ended = finish(request);
    ASSERT_TRUE(ended.error);
    EXPECT_EQ(ended.error->kind, Kind::cancelled);
    EXPECT_EQ(clock.pendingTimers(), 0);

    // A token cancelled before the call fails it at once.
    const auto early = finish(testsupport::probe(client.get(server.url(), {.cancelToken = token})));
    ASSERT_TRUE(early.error);
    EXPECT_EQ(early.error->kind, Kind::cancelled);
    // Still 1: the call with the token already cancelled never reached the server.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpRetryTest, AServerThatNeverAnswersIsBoundedByTheReceiveTimeOut) {
    testsupport::FakeHttpResponse silent;
    silent.neverAnswer = true;
    server.setHandler([&](const FakeHttpRequest&) { return silent; });
    const QTemporaryDir dir;
    const auto request =
        testsupport::probe(client.download(server.url(), dir.filePath(u"f"_s), std::nullopt, {.retry = false}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 1; }));
    testsupport::drainEvents(); // the client takes in that its request went out
    // The fixture builds its client with a limit of 15 seconds. At 14s the request must still be
    // open, and one more second reaches the limit.
    clock.advance(14s);
    // Gives an early time-out the chance to be delivered, as the check on done would otherwise
    // prove nothing.
    testsupport::drainEvents();
    EXPECT_FALSE(request->done);
    clock.advance(1s);
    const auto ended = finish(request);
    ASSERT_TRUE(ended.error);
    EXPECT_EQ(ended.error->kind, Kind::receiveTimeout);
}

// The kind alone does not decide. A badResponse depends on its status, and is retryable when no
// response is attached; connectionError and other depend on the cause, so a handshake failure is
// final while a closed socket is not.
TEST(HttpRetryPolicyTable, DecidesByKindStatusAndCause) {
    struct Case {
        HttpRequestError error;
        bool retryable;
    };
    const auto withStatus = [](int status) {
        HttpResponse response;
        response.statusCode = status;
        return HttpRequestError(Kind::badResponse, std::nullopt, std::nullopt, response);
    };
    const HttpErrorCause format{HttpErrorCause::Type::format, u"bad"_s};
    const HttpErrorCause handshake{HttpErrorCause::Type::handshake, u"wrong version number"_s};
    const HttpErrorCause reset{HttpErrorCause::Type::socket, u"Connection closed by the server"_s};
    const Case cases[] = {
        {withStatus(503), true},
        {withStatus(408), true},
        {withStatus(429), true},
        {withStatus(599), true},
        {withStatus(404), false},
        {withStatus(501), false},
        {HttpRequestError(Kind::badResponse), true},
        {HttpRequestError(Kind::cancelled), false},
        {HttpRequestError(Kind::badCertificate), false},
        {HttpRequestError(Kind::connectTimeout), true},
        {HttpRequestError(Kind::receiveTimeout), true},
        {HttpRequestError(Kind::connectionError), true},
        {HttpRequestError(Kind::other), true},
        {HttpRequestError(Kind::other, std::nullopt, std::nullopt, std::nullopt, format), false},
        {HttpRequestError(Kind::connectionError, std::nullopt, std::nullopt, std::nullopt, handshake), false},
        {HttpRequestError(Kind::connectionError, std::nullopt, std::nullopt, std::nullopt, reset), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpRetryPolicy::isRetryable(c.error), c.retryable) << c.error.toString().toStdString();
    // The argument is the number of the coming retry, counted from 1, and the delay grows by one
    // second with each.
    EXPECT_EQ(HttpRetryPolicy::delayBefore(1), 1s);
    EXPECT_EQ(HttpRetryPolicy::delayBefore(3), 3s);
}

} // namespace

// Cancelling resumes the request's owner at once, and the owner may drop the token it cancelled through.
TEST(HttpCancelTokenTest, ACallbackThatDropsTheTokenDoesNotEndTheCancelEarly) {
    // Held by a unique_ptr so that a callback can destroy the token while its cancel() is still
    // running.
    auto token = std::make_unique<HttpCancelToken>();
    int calls = 0;
    const platform::Subscription first = token->onCancel([&] {
        ++calls;
        token.reset();
    });
    // This callback must still run after the first has destroyed the token, so cancel() may not
    // rely on the token's members between callbacks. Both subscriptions also outlive the token,
    // and their destructors run when it is already gone.
    const platform::Subscription second = token->onCancel([&] { ++calls; });
    // A plain pointer starts the call, since token itself becomes null halfway through; it must
    // not be used once cancel() has returned.
    HttpCancelToken* const cancelling = token.get();
    cancelling->cancel();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(token, nullptr);
}
