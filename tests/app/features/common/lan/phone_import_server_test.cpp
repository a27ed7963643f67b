/*
 * Exercises the phone import server over real loopback sockets, after two tests of plain helpers
 * that judge addresses and compare tokens. The fixture starts a fresh server for each test, so
 * limits, locks and waiting entries never carry over. Its helpers write raw HTTP bytes, send them
 * to the server's port and hand back the reply, while accepted forms arrive separately through a
 * signal and collect in a list. The server is told a made-up sender address held in the fixture,
 * so a test can pose as a LAN phone or a stranger by changing it between requests.
 */
#include "features/common/lan/local_network.h"
#include "features/profile/data/phone_import/phone_import_server.h"
#include "lan_client.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::exchange;

namespace {

// The text for an empty link is asserted later: it must appear in the body of the 400 reply to a
// blank form.
PhoneImportTexts englishTexts() {
    PhoneImportTexts texts;
    texts.title = u"Send to Quillmarsh on your TV"_s;
    texts.empty = u"Paste a link first."_s;
    texts.lang = u"en"_s;
    return texts;
}

class PhoneImportServerTest : public ::testing::Test {
protected:
    // A failed assertion here leaves before the result is moved out, and GoogleTest then skips the
    // test body, so no test runs with a null server.
    void SetUp() override {
        auto started = PhoneImportServer::start(QHostAddress::LocalHost, englishTexts());
        ASSERT_TRUE(started.has_value());
        server = std::move(*started);
        // The lambda reads the member when it is called, so assigning a new address affects
        // requests that follow without another call here.
        server->http().setPeerAddressOf([this](const QTcpSocket&) { return peer; });
        connect();
    }

    void connect() {
        // No context object is given, so the lambda runs directly within the emit, without waiting
        // for the event loop.
        QObject::connect(server.get(), &PhoneImportServer::entryReceived,
                         [this](const PhoneEntry& entry) { entries.append(entry); });
    }

    // The port belongs in the value: the server answers 404 when Host names another machine or is
    // absent.
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(server->http().port()); }
    QByteArray path() const { return '/' + server->token().toLatin1(); }

    // The target goes into the request line as it stands, so the caller adds any query and does
    // any escaping.
    testsupport::LanReply get(const QByteArray& target, const QByteArray& method = "GET") {
        return exchange(server->http().port(), method + ' ' + target + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    }

    // The length is taken from the body, so the framing is right here; tests of chunked or
    // contradictory framing build their bytes by hand. The caller encodes the form itself.
    testsupport::LanReply post(const QByteArray& body,
                               const QByteArray& type = "application/x-www-form-urlencoded") {
        return exchange(server->http().port(), "POST " + path() + " HTTP/1.1\r\nHost: " + host() +
                                                   "\r\nContent-Type: " + type +
                                                   "\r\nContent-Length: " + QByteArray::number(body.size()) +
                                                   "\r\n\r\n" + body);
    }

    std::unique_ptr<PhoneImportServer> server;
    // A private address by default, so requests count as coming from the local network unless a
    // test changes it.
    QHostAddress peer{u"192.168.1.20"_s};
    QList<PhoneEntry> entries;
};

} // namespace

TEST(LocalNetwork, judgesAddressesByTheirRanges) {
    const std::vector<std::pair<QString, bool>> cases{
        {u"127.0.0.1"_s, true},        {u"127.9.9.9"_s, true},      {u"::1"_s, true},
        {u"169.254.3.4"_s, true},      {u"fe80::1"_s, true},        {u"10.1.2.3"_s, true},
        {u"172.16.0.1"_s, true},       {u"172.31.255.255"_s, true}, {u"172.32.0.1"_s, false},
        {u"172.15.0.1"_s, false},      {u"192.168.1.20"_s, true},   {u"192.169.0.1"_s, false},
        {u"8.8.8.8"_s, false},         {u"100.64.0.1"_s, false},    {u"::ffff:10.1.2.3"_s, true},
        {u"::ffff:8.8.8.8"_s, false},  {u"fd12::1"_s, true},        {u"fc00::1"_s, true},
        {u"fe00::1"_s, false},         {u"2001:db8::1"_s, false},
    };
    for (const auto& [text, local] : cases)
        EXPECT_EQ(isLocalNetwork(QHostAddress(text)), local) << text.toStdString();
    // Loopback counts as local above, yet a phone could not reach it, so it is no address to
    // offer.
    EXPECT_FALSE(isReachableLanAddress(QHostAddress(u"127.0.0.1"_s)));
    EXPECT_FALSE(isReachableLanAddress(std::nullopt));
    EXPECT_TRUE(isReachableLanAddress(QHostAddress(u"10.0.0.5"_s)));
}

TEST(LocalNetwork, comparesTokensWithoutStoppingAtTheFirstDifference) {
    // A difference in the last byte, a longer text with the same start and an empty text must all
    // compare unequal: a shared prefix is never enough.
    EXPECT_TRUE(PhoneImportServer::sameInConstantTime("/123456", "/123456"));
    EXPECT_FALSE(PhoneImportServer::sameInConstantTime("/123456", "/123457"));
    EXPECT_FALSE(PhoneImportServer::sameInConstantTime("/123456", "/1234567"));
    EXPECT_FALSE(PhoneImportServer::sameInConstantTime("/123456", ""));
}

TEST_F(PhoneImportServerTest, servesThePageWithItsSecurityHeadersOnItsOwnHostAndPath) {
    EXPECT_EQ(server->url().toString(), u"http://127.0.0.1:"_s + QString::number(server->http().port()) + u'/' +
                                            server->token());
    EXPECT_EQ(server->token().size(), 6);
    const auto page = get(path());
    ASSERT_TRUE(page.closed);
    EXPECT_EQ(page.status(), 200);
    EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.header("cache-control"), "no-store");
    // Everything is forbidden except inline styles and sending the form back to the same origin,
    // so a script or an outside image added to the page would not load.
    EXPECT_EQ(page.header("content-security-policy"),
              "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
    EXPECT_EQ(page.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(page.header("x-frame-options"), "DENY");
    EXPECT_EQ(page.header("referrer-policy"), "no-referrer");
    EXPECT_TRUE(page.body().startsWith("<!DOCTYPE html>"));
    // The slash is written as an HTML character reference, which a browser decodes: for token
    // 123456 the form goes to /123456.
    EXPECT_TRUE(page.body().contains(QByteArray("action=\"&#47;" + server->token().toLatin1() + "\"")));
    EXPECT_FALSE(page.body().contains("notice ok"));

    // The query must not disturb the path match. This is the address an accepted form redirects
    // to, and the notice depends on it.
    EXPECT_TRUE(get(path() + "?sent").body().contains("notice ok"));
    const auto head = get(path(), "HEAD");
    EXPECT_EQ(head.status(), 200);
    EXPECT_TRUE(head.body().isEmpty());
    const auto put = get(path(), "PUT");
    EXPECT_EQ(put.status(), 405);
    EXPECT_EQ(put.header("allow"), "GET, POST");
}

TEST_F(PhoneImportServerTest, locksOnTheTenthMissAndCountsNeitherFaviconNorStrangers) {
    // The spy is attached before the first miss so that it can prove the signal comes exactly
    // once.
    QSignalSpy locked(server.get(), &PhoneImportServer::lockedNow);
    // A stranger on the right path: refused, not a miss.
    peer = QHostAddress(u"8.8.8.8"_s);
    EXPECT_EQ(get(path()).status(), 404);
    // The same stranger in IPv4-mapped form, as a dual-stack socket reports it.
    peer = QHostAddress(u"::ffff:8.8.8.8"_s);
    EXPECT_EQ(get(path()).status(), 404);
    peer = QHostAddress(u"192.168.1.20"_s);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(get("/favicon.ico").status(), 404);
    // The right path under another host name counts.
    const auto otherHost = exchange(server->http().port(),
                                    "GET " + path() + " HTTP/1.1\r\nHost: tv.local:" +
                                        QByteArray::number(server->http().port()) + "\r\n\r\n");
    EXPECT_EQ(otherHost.status(), 404);
    // HTTP/1.0 permits a request without Host, but here it is a miss like a wrong host name.
    const auto noHost = exchange(server->http().port(), "GET " + path() + " HTTP/1.0\r\n\r\n");
    EXPECT_EQ(noHost.status(), 404);
    // The two host misses and these seven make nine, one short of the lock. Had the two strangers
    // and five favicon requests counted, the total would be sixteen and the lock would already be
    // set.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(get("/000000").status(), 404);
    EXPECT_FALSE(server->isLocked());
    // A correct request in between does not reset the count: the next miss is still the tenth.
    EXPECT_EQ(get(path()).status(), 200);
    EXPECT_EQ(get("/12345").status(), 404);
    EXPECT_TRUE(server->isLocked());
    EXPECT_EQ(locked.count(), 1);
    // Once locked, even the right path gives 404, for reading and for posting, and nothing is
    // published.
    EXPECT_EQ(get(path()).status(), 404);
    EXPECT_EQ(post("link=x").status(), 404);
    EXPECT_TRUE(entries.isEmpty());
}

TEST_F(PhoneImportServerTest, acceptsAFormAndPublishesTheTrimmedTextWithItsSender) {
    // Decoding turns the plus into a space and the escapes into their bytes; trimming then removes
    // the two leading spaces and the final line feed but keeps the inner space. The second field
    // is ignored, and the charset parameter does not spoil the content type.
    const auto sent = post("link=%20%20vless%3A%2F%2Fa%40b%3A443+x%0A&other=1",
                           "application/x-www-form-urlencoded; charset=utf-8");
    // A 303 makes the browser fetch the page with GET, so reloading it does not send the form
    // again.
    EXPECT_EQ(sent.status(), 303);
    EXPECT_EQ(sent.header("location"), path() + "?sent");
    EXPECT_EQ(sent.header("x-frame-options"), "DENY");
    EXPECT_TRUE(sent.body().isEmpty());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].text, u"vless://a@b:443 x"_s);
    EXPECT_EQ(entries[0].remoteAddress, u"192.168.1.20"_s);

    EXPECT_EQ(post("link=x", "multipart/form-data; boundary=z").status(), 415);
    EXPECT_EQ(post("link=x", "text/plain").status(), 415);
    // A plus, an escaped space and an escaped tab all decode to white space, so trimming leaves
    // nothing.
    const auto blank = post("link=+%20%09");
    EXPECT_EQ(blank.status(), 400);
    EXPECT_TRUE(blank.body().contains("Paste a link first."));
    // Malformed forms: bytes that are no UTF-8, raw or escaped, and a broken escape.
    EXPECT_EQ(post("link=\xff\xfe").status(), 400);
    // C3 opens a two-byte character, but 28 is an opening parenthesis and cannot continue it.
    EXPECT_EQ(post("link=%C3%28").status(), 400);
    EXPECT_EQ(post("link=%G1").status(), 400);
    EXPECT_EQ(post("link=%4").status(), 400);
    // NUL, escape and the other control characters belong to no link or configuration; line ends and tabs of a
    // pasted configuration do.
    for (const char* control : {"%00", "%1B", "%7F", "%C2%85", "%0B"})
        EXPECT_EQ(post(QByteArray("link=vless%3A%2F%2Fa") + control + "b").status(), 400) << control;
    // None of the refused forms reached the list. %C2%85 is valid UTF-8 for U+0085, so control
    // characters have to be found among decoded characters, not only among single low bytes.
    EXPECT_EQ(entries.size(), 1);
    EXPECT_EQ(post("link=%7B%0D%0A%09%22a%22%3A1%0D%0A%7D").status(), 303);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].text, u"{\r\n\t\"a\":1\r\n}"_s);
}

TEST_F(PhoneImportServerTest, boundsTheBodyAndTheText) {
    const QByteArray text(PhoneImportServer::maxTextBytes, 'a');
    // The extra field fills the body up to its own limit while the text stays at its limit, so one
    // request tests both upper bounds.
    const QByteArray form = "link=" + text + "&pad=";
    const QByteArray exact = form + QByteArray(PhoneImportServer::maxBodyBytes - form.size(), 'p');
    ASSERT_EQ(exact.size(), PhoneImportServer::maxBodyBytes);
    EXPECT_EQ(post(exact).status(), 303);
    EXPECT_EQ(post(exact + 'p').status(), 413);
    // This body is shorter than the accepted one above, so it is the text limit that refuses it.
    EXPECT_EQ(post("link=" + text + 'a').status(), 413);
    // Two-byte characters: 32,768 of them are exactly the limit.
    EXPECT_EQ(post("link=" + QByteArray("\xC3\xA9").repeated(32'768)).status(), 303);
    // The limit counts bytes, not characters: 32,768 times two is 65,536, and one more letter
    // makes 65,537.
    EXPECT_EQ(post("link=" + QByteArray("\xC3\xA9").repeated(32'768) + 'a').status(), 413);

    // A body without a declared length, sent in chunks, is cut off at the limit too.
    QByteArray chunked = "POST " + path() + " HTTP/1.1\r\nHost: " + host() +
                         "\r\nContent-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Each chunk holds 0x10000, or 65,536, bytes, so four carry 262,144. No length announces this,
    // so the size has to be counted as the body arrives.
    for (int i = 0; i < 4; ++i)
        chunked += "10000\r\n" + QByteArray(0x10000, 'a') + "\r\n";
    chunked += "0\r\n\r\n";
    EXPECT_EQ(exchange(server->http().port(), chunked).status(), 413);
    // The same framing with a small body is accepted, so the refusal above is about size. The
    // field name and its value come in separate chunks and must be joined before the form is
    // parsed.
    QByteArray small = "POST " + path() + " HTTP/1.1\r\nHost: " + host() +
                       "\r\nContent-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "5\r\nlink=\r\n3\r\nabc\r\n0\r\n\r\n";
    EXPECT_EQ(exchange(server->http().port(), small).status(), 303);
    EXPECT_EQ(entries.back().text, u"abc"_s);
}

TEST_F(PhoneImportServerTest, keepsAtMostTwentyEntriesWaiting) {
    for (int i = 0; i < PhoneImportServer::maxPending; ++i)
        ASSERT_EQ(post("link=l" + QByteArray::number(i)).status(), 303);
    EXPECT_EQ(post("link=one-more").status(), 429);
    // One call frees one place, so exactly one more form fits.
    server->handled();
    EXPECT_EQ(post("link=one-more").status(), 303);
    // Twenty accepted, one refused and one accepted afterwards: the refused form was not
    // published.
    EXPECT_EQ(entries.size(), 21);
    EXPECT_NE(entries[0], entries[1]);
}

TEST_F(PhoneImportServerTest, refusesHostileConnectionsAndKeepsServingOthers) {
    // A request line and a header of 1 MB.
    EXPECT_EQ(exchange(server->http().port(), "GET /" + QByteArray(1 << 20, 'a') + " HTTP/1.1\r\n\r\n").status(), 431);
    EXPECT_EQ(exchange(server->http().port(),
                       "GET " + path() + " HTTP/1.1\r\nX-Big: " + QByteArray(1 << 20, 'b') + "\r\n\r\n")
                  .status(),
              431);
    // Bytes that form no request line get 400, whereas a well-formed request for a wrong path gets
    // 404.
    EXPECT_EQ(exchange(server->http().port(), "NOT HTTP\r\n\r\n").status(), 400);
    // Seventy header lines: past the line limit, which is a head too large.
    QByteArray many = "GET " + path() + " HTTP/1.1\r\nHost: " + host() + "\r\n";
    for (int i = 0; i < 70; ++i)
        many += "X-" + QByteArray::number(i) + ": v\r\n";
    EXPECT_EQ(exchange(server->http().port(), many + "\r\n").status(), 431);
    // Framing a peer and a proxy could read differently: twice the same framing header, chunk sizes that are no
    // plain hex.
    const QByteArray start = "POST " + path() + " HTTP/1.1\r\nHost: " + host() +
                             "\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    // A lenient parser would read link=x from each of these. Repeated framing headers are refused
    // even when they agree, and so are chunk sizes with a sign or a 0x prefix, which common number
    // parsers accept.
    for (const char* framing : {"Content-Length: 6\r\nContent-Length: 6\r\n\r\nlink=x",
                                "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nlink=x\r\n0\r\n\r\n",
                                "Transfer-Encoding: chunked\r\n\r\n+6\r\nlink=x\r\n0\r\n\r\n",
                                "Transfer-Encoding: chunked\r\n\r\n0x6\r\nlink=x\r\n0\r\n\r\n"})
        EXPECT_EQ(exchange(server->http().port(), start + framing).status(), 400) << framing;

    // Slow clients are dropped when their request is not complete in time.
    server->http().setIdleLimit(std::chrono::milliseconds(300));
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, server->http().port());
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow.state() == QAbstractSocket::ConnectedState; }));
    // Six bytes take about 600 ms, twice the limit; the loop ends early if the server has already
    // dropped the socket.
    for (int i = 0; i < 6 && slow.state() == QAbstractSocket::ConnectedState; ++i) {
        slow.write("G");
        // A real pause: a byte every 100 ms against the server's 300 ms idle limit on wall time is the case.
        QTest::qWait(100);
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return slow.state() == QAbstractSocket::UnconnectedState; }));
    // Restored so that the crowd below is limited by number and not thinned out by the short idle
    // time.
    server->http().setIdleLimit(std::chrono::milliseconds(30'000));

    // Many idle connections from one address: only a few are held, and another address is still served.
    server->http().setPeerAddressOf([](const QTcpSocket& socket) { return socket.peerAddress(); });
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < 300; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->bind(QHostAddress(u"127.0.0.2"_s));
        socket->connectToHost(QHostAddress::LocalHost, server->http().port());
        crowd.push_back(std::move(socket));
    }
    // Each socket must have finished connecting, or have been dropped, before the count means
    // anything.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return std::none_of(crowd.begin(), crowd.end(), [](const auto& socket) {
            return socket->state() == QAbstractSocket::ConnectingState || socket->state() == QAbstractSocket::HostLookupState;
        });
    }));
    testsupport::drainEvents();
    EXPECT_LE(server->http().openConnections(), 16);
    const auto served = get(path());
    EXPECT_EQ(served.status(), 200);
    // Destroying the client sockets closes them, and the server has to release every slot it held.
    crowd.clear();
    EXPECT_TRUE(testsupport::waitUntil([&] { return server->http().openConnections() == 0; }));
}

// Sixteen connections of one address that never send their head neither keep a complete request out nor stay
// past the head deadline.
TEST_F(PhoneImportServerTest, peersWithoutAHeadGiveWayAndEndAtTheHeadDeadline) {
    server->http().setHeadDeadline(std::chrono::milliseconds(500));
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 16; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QHostAddress::LocalHost, server->http().port());
        ASSERT_TRUE(silent.back()->waitForConnected(2000));
    }
    // A client counts as connected before the server has accepted it, so the server's own count is
    // awaited as well.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server->http().openConnections() == 16; }));
    // The fixture's made-up address applies to this request too, so it is the seventeenth
    // connection from one sender and gets in only if a silent one gives way.
    EXPECT_EQ(get(path()).status(), 200);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return std::all_of(silent.begin(), silent.end(), [](const auto& socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        },
        5000));
}

// A peer that knows the page sends its form a byte at a time: it is answered at the body deadline, long before the
// connection's idle limit, and its slot is free again.
TEST_F(PhoneImportServerTest, aFormThatTricklesEndsAtTheBodyDeadline) {
    server->setBodyDeadline(std::chrono::milliseconds(300));
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, server->http().port());
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow.state() == QAbstractSocket::ConnectedState; }));
    // The head is complete and correct, so only the body is late: 100 bytes are declared and one
    // is sent.
    slow.write("POST " + path() + " HTTP/1.1\r\nHost: " + host() +
               "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\nl");
    QByteArray answer;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // The reply may arrive in pieces, so each poll appends what is there until the head is
            // complete or the connection ends.
            answer += slow.readAll();
            return answer.contains("\r\n\r\n") || slow.state() == QAbstractSocket::UnconnectedState;
        },
        10'000));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 408 ")) << answer.toStdString();
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_TRUE(testsupport::waitUntil([&] { return server->http().openConnections() == 0; }));
}

TEST_F(PhoneImportServerTest, closingDropsConnectionsAndServesNothingMore) {
    QTcpSocket waiting;
    waiting.connectToHost(QHostAddress::LocalHost, server->http().port());
    // Closing before the server has accepted the connection would test nothing, so its count is
    // awaited first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server->http().openConnections() == 1; }));
    server->close();
    // Checked without running the event loop: the connections must be gone when close returns. The
    // client learns of it only later, through its own events.
    EXPECT_EQ(server->http().openConnections(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return waiting.state() == QAbstractSocket::UnconnectedState; }));
    // No reply comes back any more, and the status then reads 0.
    EXPECT_EQ(get(path()).status(), 0);
}
