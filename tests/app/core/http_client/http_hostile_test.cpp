// Hostile servers on loopback: endless and oversized bodies, broken framing, unreadable headers, decompression
// bombs, a proxy that refuses after the probe, and a body that trickles in for ever.
#include "hostile_http_server.h"
#include "http_test_support.h"
#include "raw_http_server.h"
#include "temp_dir.h"

#include <QDir>
#include <QTcpServer>

using namespace Qt::StringLiterals;

namespace {

using namespace httptest;
using namespace std::chrono_literals;
using Kind = HttpRequestError::Kind;
using CauseType = HttpErrorCause::Type;
using testsupport::HostileHttpServer;

QByteArray okHead(const QByteArray& extra = {}) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + extra + "\r\n";
}

class HttpHostileTest : public HttpFileTest {};

TEST_F(HttpHostileTest, AFastNetworkWaitsInTheSocketNotInTheClient) {
    const qint64 size = 64LL * 1024 * 1024;
    HostileHttpServer server({.head = okHead(), .streamBytes = size});
    qint64 received = 0;
    qint64 mostAhead = 0;
    bool stalled = false;
    // The GUI thread stalls for a second early on. Whatever the server has sent and the exchange has not taken is
    // then held by the client's side: the socket buffers, and what the stack read ahead.
    const auto request = testsupport::probe(client.download(
        server.url(), target, std::nullopt,
        {.onReceiveProgress =
             [&](qint64 bytes, qint64) {
                 received = bytes;
                 if (!std::exchange(stalled, true))
                     QThread::msleep(1000);
                 mostAhead = std::max(mostAhead, server.bytesSent() - received);
             },
         .retry = false,
         .maxBytes = size}));
    const Ended ended = finish(request, 120000);
    ASSERT_TRUE(ended.response) << ended.error->toString().toStdString();
    EXPECT_EQ(received, size);
    EXPECT_EQ(QFileInfo(target).size(), size);
    // The stack's own read-ahead is bounded; the rest is the kernel's socket buffers.
    EXPECT_LE(mostAhead, 16LL * 1024 * 1024) << mostAhead;
}

TEST_F(HttpHostileTest, BodiesPastTheirCapFailAtOnceAsTooLarge) {
    const qint64 cap = 1024 * 1024;
    struct Case {
        const char* name;
        HostileHttpServer::Script script;
        bool toFile;
    };
    const Case cases[] = {
        {"endless download without a length", {.head = okHead(), .streamBytes = -1}, true},
        {"endless get without a length", {.head = okHead(), .streamBytes = -1}, false},
        {"declared length past the cap", {.head = okHead("Content-Length: 5000000000\r\n"), .streamBytes = -1}, true},
        {"chunked body past the cap",
         {.head = okHead("Transfer-Encoding: chunked\r\n") + "200000\r\n", .streamBytes = -1},
         false},
    };
    for (const Case& c : cases) {
        HostileHttpServer server(c.script);
        const Ended ended =
            c.toFile ? download(server.url(), {.retry = false, .maxBytes = cap})
                     : finish(testsupport::probe(client.get(server.url(), {.responseType = HttpResponseType::bytes,
                                                                           .maxBytes = cap})));
        ASSERT_TRUE(ended.error) << c.name;
        EXPECT_EQ(ended.error->kind, Kind::other) << c.name;
        EXPECT_EQ(causeOf(ended), CauseType::limit) << c.name;
        EXPECT_EQ(ended.error->message, u"The response is too large"_s) << c.name;
        // Stopped at the cap, not at the end of what the server would send.
        EXPECT_LT(server.bytesSent(), 32LL * 1024 * 1024) << c.name;
        EXPECT_EQ(server.connections(), 1) << c.name << ": a too-large body is not asked for again";
        EXPECT_EQ(leftovers(), QStringList()) << c.name;
    }
}

TEST_F(HttpHostileTest, AnEndlessRefusalIsReadOnlyUpToTheKeptBody) {
    HostileHttpServer server({.head = "HTTP/1.1 404 Not Found\r\nServer: endless\r\n\r\n", .streamBytes = -1});
    const Ended ended = download(server.url());
    ASSERT_TRUE(ended.error);
    EXPECT_EQ(ended.error->kind, Kind::badResponse);
    EXPECT_EQ(ended.error->response->statusCode, 404);
    // The first mebibyte is kept for whoever classifies the refusal.
    EXPECT_EQ(std::get<QByteArray>(ended.error->response->body).size(), maxErrorBody);
    EXPECT_LT(server.bytesSent(), 32LL * 1024 * 1024);

    // A redirect is followed without reading its body: here to itself, until the redirect limit.
    HostileHttpServer looping({.head = "HTTP/1.1 302 Found\r\nLocation: /again\r\n\r\n", .streamBytes = -1});
    const Ended redirected = download(looping.url());
    ASSERT_TRUE(redirected.error);
    EXPECT_EQ(redirected.error->message, u"Too many redirects"_s);
    EXPECT_GE(looping.connections(), 6);
}

TEST_F(HttpHostileTest, ABodyShortOfItsLengthIsNeverStored) {
    // Cut at different points: the stack reports some cuts itself and ends others as if complete.
    for (const qint64 cut : {0LL, 3LL, 64LL * 1024, 300LL * 1024}) {
        HostileHttpServer server({.head = okHead("Content-Length: 400000\r\n"), .streamBytes = cut});
        const Ended ended = download(server.url());
        ASSERT_TRUE(ended.error) << cut;
        EXPECT_NE(ended.error->kind, Kind::cancelled) << cut;
        EXPECT_EQ(leftovers(), QStringList()) << cut;
    }
}

TEST_F(HttpHostileTest, UnreadableHeadersAndBombsAreNamedAndNotAskedAgain) {
    QByteArray manyHeaders = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n";
    for (int i = 0; i < 100000; ++i)
        manyHeaders += "X-" + QByteArray::number(i) + ": v\r\n";
    manyHeaders += "\r\nabc";
    const QByteArray longValue = okHead("Content-Length: 3\r\nX-Long: " + QByteArray(1024 * 1024, 'a') + "\r\n") + "abc";
    // 20 MiB of zeros in a few kilobytes.
    QByteArray bomb = qCompress(QByteArray(20 * 1024 * 1024, '\0'), 9).mid(4);
    const QByteArray bombReply =
        okHead("Content-Encoding: deflate\r\nContent-Length: " + QByteArray::number(bomb.size()) + "\r\n") + bomb;
    const struct {
        const char* name;
        QByteArray reply;
        CauseType cause;
        QString message;
    } cases[] = {
        {"100,000 headers", manyHeaders, CauseType::protocol, u"The response headers could not be read"_s},
        {"a 1 MiB header value", longValue, CauseType::protocol, u"The response headers could not be read"_s},
        {"a decompression bomb", bombReply, CauseType::limit, u"The response decompresses beyond the limit"_s},
    };
    for (const auto& c : cases) {
        HostileHttpServer server({.head = c.reply, .closeAtEnd = false});
        const Ended ended = finish(
            testsupport::probe(client.get(server.url(), {.responseType = HttpResponseType::bytes})), 20000);
        ASSERT_TRUE(ended.error) << c.name;
        EXPECT_EQ(ended.error->kind, Kind::other) << c.name;
        EXPECT_EQ(causeOf(ended), c.cause) << c.name;
        EXPECT_EQ(ended.error->message, c.message) << c.name;
        EXPECT_EQ(server.connections(), 1) << c.name;
    }
}

// Something that is not a TLS server on an https port: it writes its own greeting and closes. That is a failed
// handshake, said as such, and not asked again (the retries would wait on the test's clock, which never moves).
TEST_F(HttpHostileTest, AServerThatDoesNotSpeakTlsFailsTheHandshakeOnce) {
    const QByteArray greetings[] = {"SSH-2.0-OpenSSH_9.2\r\n", "HTTP/1.1 400 Bad Request\r\n\r\n", ""};
    for (const QByteArray& greeting : greetings) {
        QTcpServer junk;
        ASSERT_TRUE(junk.listen(QHostAddress::LocalHost));
        int connections = 0;
        QObject::connect(&junk, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* socket = junk.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->write(greeting);
                socket->disconnectFromHost();
            }
        });
        const QString url = u"https://127.0.0.1:"_s + QString::number(junk.serverPort()) + u"/sub"_s;
        const Ended ended =
            finish(testsupport::probe(client.get(url, {.responseType = HttpResponseType::bytes})), 10000);
        ASSERT_TRUE(ended.error) << greeting.toStdString();
        EXPECT_EQ(ended.error->kind, Kind::connectionError) << greeting.toStdString();
        EXPECT_EQ(ended.error->message, u"The TLS handshake failed"_s) << ended.error->toString().toStdString();
        EXPECT_EQ(causeOf(ended), CauseType::handshake) << greeting.toStdString();
        EXPECT_EQ(connections, 1) << greeting.toStdString();
    }
}

TEST_F(HttpHostileTest, ATrickleEndsAtTheTotalDeadline) {
    HostileHttpServer server({.head = okHead(), .streamBytes = -1, .dripMs = 2});
    qint64 received = 0;
    const auto request = testsupport::probe(client.download(
        server.url(), target, std::nullopt,
        {.onReceiveProgress = [&](qint64 bytes, qint64) { received = bytes; }, .retry = false, .deadline = 10min}));
    // One byte just inside the 15 s receive time-out, again and again.
    std::chrono::milliseconds elapsed{0};
    while (!request->done && elapsed < 11min) {
        const qint64 before = received;
        ASSERT_TRUE(testsupport::waitUntil([&] { return received > before || request->done; }));
        clock.advance(10s);
        elapsed += 10s;
    }
    const auto ended = finish(request);
    ASSERT_TRUE(ended.error);
    EXPECT_EQ(ended.error->kind, Kind::receiveTimeout);
    EXPECT_EQ(ended.error->message, u"The request took longer than 600 s in total"_s);
    EXPECT_GE(elapsed, 10min);
    EXPECT_EQ(leftovers(), QStringList());
}

class HttpProxyFallbackTest : public HttpHostileTest {
protected:
    testsupport::FakeHttpServer origin;
    QList<QByteArray> proxyAuthorizations() const {
        QList<QByteArray> seen;
        for (const auto& request : origin.requests())
            if (const auto value = request.header("proxy-authorization"))
                seen.append(*value);
        return seen;
    }
};

TEST_F(HttpProxyFallbackTest, EveryFailureToReachTheProxyGoesDirectWithoutTheSecret) {
    origin.setHandler([&](const testsupport::FakeHttpRequest& request) {
        if (request.target == "/sub") {
            testsupport::FakeHttpResponse moved = text(302);
            moved.headers.emplaceBack("Location", "/moved");
            return moved;
        }
        return text(200, "direct");
    });
    client.setSecret(u"s3cret"_s);

    // Answers the port probe, then stops listening: the request meets a plain refusal.
    {
        QTcpServer refusing;
        ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost));
        QObject::connect(&refusing, &QTcpServer::newConnection, [&] { refusing.close(); });
        client.setProxyPort(refusing.serverPort());
        const auto ended = finish(testsupport::probe(
            client.get(origin.url(u"/sub"_s), {.responseType = HttpResponseType::plain})));
        ASSERT_TRUE(ended.response) << ended.error->toString().toStdString();
        EXPECT_EQ(std::get<QString>(ended.response->body), u"direct"_s);
    }
    // Accepts and closes every connection at once.
    {
        testsupport::RawHttpServer closing({});
        client.setProxyPort(closing.port());
        const auto ended = finish(testsupport::probe(
            client.get(origin.url(u"/sub"_s), {.responseType = HttpResponseType::plain})));
        ASSERT_TRUE(ended.response) << ended.error->toString().toStdString();
    }
    // Accepts and never answers.
    {
        testsupport::RawHttpServer silent({QByteArray(), QByteArray()});
        client.setProxyPort(silent.port());
        const auto request = testsupport::probe(
            client.get(origin.url(u"/sub"_s), {.responseType = HttpResponseType::plain}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return silent.requests().size() == 1; }));
        testsupport::drainEvents(); // the client takes in that its request went out
        clock.advance(15s);
        const auto ended = finish(request);
        ASSERT_TRUE(ended.response) << ended.error->toString().toStdString();
    }
    // Six direct requests (three times the redirect and its target), none with the local proxy's secret.
    EXPECT_EQ(origin.requestCount(), 6);
    EXPECT_EQ(proxyAuthorizations(), QList<QByteArray>());
}

} // namespace
