// The strict HTTP/1.1 reader under the client: bodies end only as their framing says, and compressed bodies are
// inflated. First the reader and the decoder on their own, then hostile servers on loopback.
#include "core/http_client/http_body_decoder.h"
#include "core/http_client/http_response_reader.h"
#include "hostile_http_server.h"
#include "raw_http_server.h"
#include "http_test_support.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

using namespace Qt::StringLiterals;

namespace {

using namespace httptest;
using namespace std::chrono_literals;
using Kind = HttpRequestError::Kind;
using CauseType = HttpErrorCause::Type;
using ReaderError = HttpResponseReader::Error;
using testsupport::HostileHttpServer;

// gzip of "hello gzip, hello chunks\n".
const QByteArray gzipped = QByteArray::fromHex("1f8b0800000000000203cb48cdc9c95748afca2cd051c800b393334af3b28bb9004431264719000000");
const QByteArray gunzipped = "hello gzip, hello chunks\n";

QByteArray chunkedHead(const QByteArray& extra = {}) {
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + extra + "\r\n";
}

struct Read {
    bool done = false;
    ReaderError error = ReaderError::none;
    int status = 0;
    QByteArray body;
};

// Feeds the answer in pieces of the given size (so lines split anywhere), then closes when asked.
Read readAnswer(const QByteArray& answer, qsizetype piece, bool close) {
    HttpResponseReader reader;
    Read read;
    const auto sink = [&](QByteArrayView bytes) {
        read.body += bytes;
        return true;
    };
    for (qsizetype at = 0; at < answer.size() && !reader.isDone() && reader.error() == ReaderError::none;) {
        QByteArrayView part = QByteArrayView(answer).sliced(at, std::min(piece, answer.size() - at));
        const qsizetype taken = reader.feed(part, sink);
        // The reader stops right after the head; the rest of the piece follows.
        if (taken < part.size() && reader.error() == ReaderError::none && !reader.isDone()) {
            EXPECT_TRUE(reader.hasHead());
        }
        at += taken;
    }
    if (close)
        reader.close();
    read.done = reader.isDone();
    read.error = reader.error();
    read.status = reader.hasHead() ? reader.head().status : 0;
    return read;
}

TEST(HttpResponseReader, BodiesEndOnlyAsTheirFramingSays) {
    struct Case {
        const char* name;
        QByteArray answer;
        bool close;
        ReaderError error;
        QByteArray body;
    };
    const Case cases[] = {
        {"chunked, extensions and trailers",
         chunkedHead() + "5;name=\"v\"\r\nhello\r\n6 ; x\r\n world\r\nA\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n", false,
         ReaderError::none, "hello world0123456789"},
        {"chunked, closed inside a chunk", chunkedHead() + "a\r\nhello", true, ReaderError::cutShort, "hello"},
        {"chunked, closed after a chunk's line end", chunkedHead() + "5\r\nhello\r\n", true, ReaderError::cutShort,
         "hello"},
        {"chunked, closed inside the trailers", chunkedHead() + "5\r\nhello\r\n0\r\nX-Sum: 1\r\n", true,
         ReaderError::cutShort, "hello"},
        {"chunked, size not hex", chunkedHead() + "5g\r\nhello\r\n0\r\n\r\n", false, ReaderError::badChunk, ""},
        {"chunked, size with a sign", chunkedHead() + "-5\r\nhello\r\n0\r\n\r\n", false, ReaderError::badChunk, ""},
        {"chunked, size with 0x", chunkedHead() + "0x5\r\nhello\r\n0\r\n\r\n", false, ReaderError::badChunk, ""},
        {"chunked, empty size line", chunkedHead() + "\r\nhello\r\n0\r\n\r\n", false, ReaderError::badChunk, ""},
        {"chunked, size past 15 hex digits", chunkedHead() + "1000000000000000\r\nhello", false,
         ReaderError::badChunk, ""},
        {"chunked, size line past its bound", chunkedHead() + "5;" + QByteArray(5000, 'x') + "\r\nhello\r\n", false,
         ReaderError::badChunk, ""},
        {"chunked, data longer than its size", chunkedHead() + "3\r\nhello\r\n0\r\n\r\n", false,
         ReaderError::badChunk, "hel"},
        {"chunked, endless trailers", chunkedHead() + "0\r\n" + QByteArray(20000, 'x'), false, ReaderError::badChunk,
         ""},
        {"length, exact", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello-and-more", false, ReaderError::none,
         "hello"},
        {"length, short at the close", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello", true,
         ReaderError::cutShort, "hello"},
        {"length, two that differ", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello", false,
         ReaderError::badFraming, ""},
        {"length, not a number", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello", false,
         ReaderError::badFraming, ""},
        {"unknown transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", false,
         ReaderError::badFraming, ""},
        {"chunked wins over a length", chunkedHead("Content-Length: 100\r\n") + "2\r\nok\r\n0\r\n\r\n", false,
         ReaderError::none, "ok"},
        {"up to the close", "HTTP/1.0 200 OK\r\n\r\nall of it", true, ReaderError::none, "all of it"},
        {"no body for 204", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", false, ReaderError::none, ""},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         false, ReaderError::none, "ok"},
        {"closed before any answer", "", true, ReaderError::cutShort, ""},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, ReaderError::badHead, ""},
        {"a switch of protocols", "HTTP/1.1 101 Switching\r\n\r\n", false, ReaderError::badHead, ""},
        {"a header without a name", "HTTP/1.1 200 OK\r\n: v\r\n\r\n", false, ReaderError::badHead, ""},
        {"a head past its bound", "HTTP/1.1 200 OK\r\nX: " + QByteArray(70000, 'a') + "\r\n\r\n", false,
         ReaderError::badHead, ""},
    };
    for (const Case& c : cases) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(1) << 20}) {
            const Read read = readAnswer(c.answer, piece, c.close);
            EXPECT_EQ(read.error, c.error) << c.name << ", pieces of " << piece;
            EXPECT_EQ(read.done, c.error == ReaderError::none) << c.name << ", pieces of " << piece;
            EXPECT_EQ(read.body, c.body) << c.name << ", pieces of " << piece;
        }
    }
}

TEST(HttpResponseReader, HeadersKeepTheirOrderWithoutNulOrBareCr) {
    HttpResponseReader reader;
    const QByteArray answer = "HTTP/1.1 200 OK\r\nA: 1\r\nb:  two \r\nFolded: x\r\n y\r\nBad: a\rb\0c\r\n\r\n"_ba;
    reader.feed(answer, [](QByteArrayView) { return true; });
    ASSERT_TRUE(reader.hasHead());
    const QList<std::pair<QByteArray, QByteArray>> expected{{"A", "1"}, {"b", "two"}, {"Folded", "x y"}, {"Bad", "a b c"}};
    EXPECT_EQ(reader.head().headers, expected);
    EXPECT_EQ(reader.head().status, 200);
}

// The answer in two reads, split at the given byte.
Read readSplit(const QByteArray& answer, qsizetype split, HttpResponseReader::Limits limits) {
    HttpResponseReader reader(limits);
    Read read;
    const auto sink = [&](QByteArrayView bytes) {
        read.body += bytes;
        return true;
    };
    for (const QByteArrayView part : {QByteArrayView(answer).first(split), QByteArrayView(answer).sliced(split)}) {
        for (qsizetype at = 0; at < part.size() && !reader.isDone() && reader.error() == ReaderError::none;)
            at += reader.feed(part.sliced(at), sink);
    }
    read.done = reader.isDone();
    read.error = reader.error();
    return read;
}

TEST(HttpResponseReader, EveryByteOfTheHeadAndTrailersCountsOnceWhereverTheReadsSplit) {
    const QByteArray head = "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(40, 'a') +
                            "\r\nX-Folded: one\r\n two\r\n\tthree\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray trailers = "X-Trailer: " + QByteArray(30, 'b') + "\r\n\r\n";
    const QByteArray answer = head + "3\r\nabc\r\n0\r\n" + trailers;
    const HttpResponseReader::Limits exact{.headBytes = head.size(), .trailerBytes = trailers.size()};
    for (qsizetype split = 0; split <= answer.size(); ++split) {
        const Read read = readSplit(answer, split, exact);
        EXPECT_TRUE(read.done) << split;
        EXPECT_EQ(read.error, ReaderError::none) << split;
        EXPECT_EQ(read.body, "abc") << split;
        // One byte less of either budget fails, however the reads fall.
        EXPECT_EQ(readSplit(answer, split, {.headBytes = head.size() - 1, .trailerBytes = trailers.size()}).error,
                  ReaderError::badHead)
            << split;
        EXPECT_EQ(readSplit(answer, split, {.headBytes = head.size(), .trailerBytes = trailers.size() - 1}).error,
                  ReaderError::badChunk)
            << split;
    }
    HttpResponseReader reader(exact);
    reader.feed(answer, [](QByteArrayView) { return true; });
    ASSERT_TRUE(reader.hasHead());
    EXPECT_EQ(reader.head().headers[1], std::pair(QByteArray("X-Folded"), QByteArray("one two three")));
}

TEST(HttpBodyDecoder, InflatesGzipAndBothFormsOfDeflateAndRefusesACutStream) {
    const QByteArray text = QByteArray("quillmarsh ").repeated(100);
    const QByteArray zlibStream = qCompress(text).mid(4);
    const QByteArray rawDeflate = zlibStream.mid(2).chopped(4);
    struct Case {
        const char* name;
        QByteArray coding;
        QByteArray body;
        HttpBodyDecoder::Status end;
        QByteArray decoded;
    };
    const Case cases[] = {
        {"gzip", "gzip", gzipped, HttpBodyDecoder::Status::ok, gunzipped},
        {"gzip, cut", "gzip", gzipped.chopped(9), HttpBodyDecoder::Status::corrupt, gunzipped},
        {"deflate as zlib", "deflate", zlibStream, HttpBodyDecoder::Status::ok, text},
        {"deflate as raw", "Deflate", rawDeflate, HttpBodyDecoder::Status::ok, text},
        {"identity", "identity", "plain", HttpBodyDecoder::Status::ok, "plain"},
        {"an empty gzip body", "gzip", "", HttpBodyDecoder::Status::ok, ""},
    };
    for (const Case& c : cases) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(1) << 20}) {
            HttpBodyDecoder decoder(c.coding);
            QByteArray decoded;
            bool corrupt = false;
            for (qsizetype at = 0; at < c.body.size(); at += piece) {
                const auto status = decoder.write(QByteArrayView(c.body).sliced(at, std::min(piece, c.body.size() - at)),
                                                  [&](QByteArrayView bytes) {
                                                      decoded += bytes;
                                                      return true;
                                                  });
                corrupt = corrupt || status != HttpBodyDecoder::Status::ok;
            }
            EXPECT_FALSE(corrupt) << c.name;
            EXPECT_EQ(decoder.finish(), c.end) << c.name << ", pieces of " << piece;
            if (c.end == HttpBodyDecoder::Status::ok) {
                EXPECT_EQ(decoded, c.decoded) << c.name << ", pieces of " << piece;
            }
        }
    }
    HttpBodyDecoder garbage("gzip");
    EXPECT_EQ(garbage.write("not gzip at all", [](QByteArrayView) { return true; }),
              HttpBodyDecoder::Status::corrupt);
}

class HttpFramingTest : public HttpFileTest {};

TEST_F(HttpFramingTest, ASubscriptionIsStoredOnlyWhenItsBodyEndedAsFramed) {
    struct Case {
        const char* name;
        HostileHttpServer::Script script;
        std::optional<QByteArray> stored; // none: the download fails and leaves no file
        Kind kind;
        QString message;
        std::optional<CauseType> cause;
    };
    const QByteArray gzipHead = chunkedHead("Content-Encoding: gzip\r\n");
    const QByteArray gzipChunks = QByteArray::number(20, 16) + "\r\n" + gzipped.first(20) + "\r\n" +
                                  QByteArray::number(gzipped.size() - 20, 16) + "\r\n" + gzipped.mid(20) +
                                  "\r\n0\r\n\r\n";
    const Case cases[] = {
        {"a proper chunked body (the server then stays silent)",
         {.head = chunkedHead() + "4;ext\r\nname\r\n9\r\n: nodes\n\n\r\n0\r\nX-Trailer: t\r\n\r\n", .closeAtEnd = false},
         "name: nodes\n\n", Kind::other, {}, {}},
        {"gzip inside chunks", {.head = gzipHead + gzipChunks, .closeAtEnd = false}, gunzipped, Kind::other, {}, {}},
        {"gzip with a length",
         {.head = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                  QByteArray::number(gzipped.size()) + "\r\n\r\n" + gzipped,
          .closeAtEnd = false},
         gunzipped, Kind::other, {}, {}},
        {"cut inside a chunk",
         {.head = chunkedHead() + "4000\r\nproxies:\n", .streamBytes = 1000},
         std::nullopt, Kind::connectionError, u"Connection closed before the body ended"_s, CauseType::socket},
        {"the final chunk missing",
         {.head = chunkedHead() + "9\r\nproxies:\n\r\n"},
         std::nullopt, Kind::connectionError, u"Connection closed before the body ended"_s, CauseType::socket},
        {"a bad chunk-size line",
         {.head = chunkedHead() + "9\r\nproxies:\n\r\nnot-hex\r\n", .closeAtEnd = false},
         std::nullopt, Kind::other, u"The chunked body is malformed"_s, CauseType::protocol},
        {"an oversize chunk-size line",
         {.head = chunkedHead() + "9\r\nproxies:\n\r\n1;", .streamBytes = -1},
         std::nullopt, Kind::other, u"The chunked body is malformed"_s, CauseType::protocol},
        {"a cut gzip stream inside whole chunks",
         {.head = gzipHead + "14\r\n" + gzipped.first(20) + "\r\n0\r\n\r\n", .closeAtEnd = false},
         std::nullopt, Kind::other, u"The compressed body could not be read"_s, CauseType::protocol},
    };
    for (const Case& c : cases) {
        HostileHttpServer server(c.script);
        const Ended ended = download(server.url());
        EXPECT_EQ(server.connections(), 1) << c.name;
        if (c.stored) {
            ASSERT_TRUE(ended.response) << c.name << ": " << ended.error->toString().toStdString();
            EXPECT_EQ(stored(), *c.stored) << c.name;
            QFile::remove(target);
            continue;
        }
        ASSERT_TRUE(ended.error) << c.name;
        EXPECT_EQ(ended.error->kind, c.kind) << c.name;
        EXPECT_EQ(ended.error->message, c.message) << c.name;
        EXPECT_EQ(causeOf(ended), c.cause) << c.name;
        EXPECT_EQ(leftovers(), QStringList()) << c.name;
    }
}

TEST_F(HttpFramingTest, ABrokenChunkedBodyIsNeverAResponseOfAGet) {
    // A malformed answer is not asked for again; a cut one is (and is cut again each time).
    HostileHttpServer malformed({.head = chunkedHead() + "2\r\nok\r\nzz\r\n", .closeAtEnd = false});
    const Ended bad = finish(testsupport::probe(client.get(malformed.url(), {.responseType = HttpResponseType::bytes})));
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(causeOf(bad), CauseType::protocol);
    EXPECT_EQ(malformed.connections(), 1);

    HostileHttpServer cut({.head = chunkedHead() + "10\r\nonly-half"});
    const auto request = testsupport::probe(client.get(cut.url(), {.responseType = HttpResponseType::bytes}));
    for (int retry = 0; retry < 4 && !request->done; ++retry) {
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return request->done || (clock.pendingTimers() == 1 && clock.nextDueIn() <= 3s);
        }));
        clock.advance(3s);
    }
    const Ended ended = finish(request);
    ASSERT_TRUE(ended.error);
    EXPECT_EQ(ended.error->kind, Kind::connectionError);
    EXPECT_EQ(cut.connections(), 4);
}

TEST_F(HttpFramingTest, ASlowBodyArrivesWithinTheDeadlineAndFailsPastIt) {
    for (const bool endless : {false, true}) {
        // One byte at a time, each a little inside the receive time-out on the fake clock.
        HostileHttpServer server({.head = endless ? QByteArray(chunkedHead() + "100000\r\n")
                                                  : "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n"_ba,
                                  .streamBytes = endless ? -1 : 6,
                                  .dripMs = 2,
                                  .closeAtEnd = false});
        qint64 received = 0;
        const auto request = testsupport::probe(client.download(
            server.url(), target, std::nullopt,
            {.onReceiveProgress = [&](qint64 bytes, qint64) { received = bytes; }, .retry = false, .deadline = 2min}));
        while (!request->done) {
            const qint64 before = received;
            ASSERT_TRUE(testsupport::waitUntil([&] { return received > before || request->done; }));
            clock.advance(10s);
        }
        const Ended ended = finish(request);
        if (!endless) {
            ASSERT_TRUE(ended.response) << ended.error->toString().toStdString();
            EXPECT_EQ(stored(), "qqqqqq");
            QFile::remove(target);
            continue;
        }
        ASSERT_TRUE(ended.error);
        EXPECT_EQ(ended.error->kind, Kind::receiveTimeout);
        EXPECT_EQ(ended.error->message, u"The request took longer than 120 s in total"_s);
        EXPECT_EQ(leftovers(), QStringList());
    }
}

// A throw-away identity for 127.0.0.1, used only by the loopback servers of these tests.
const testsupport::RawHttpServer::Tls loopbackIdentity{
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBkDCCATagAwIBAgIUCySwfxIwPOqEMBn9Qtig2BnCprIwCgYIKoZIzj0EAwIw\n"
    "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNzA4MDMxNFoYDzIxMjYxMTIz\n"
    "MDgwMzE0WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAAQsMGnEKBhY2gM83GxnkN26ncCd5caVkoV9nNZNLKE2ezm7XNuKfHHk\n"
    "VM5j+kcNAW6ixH9Z+ZnDrgRSRKvPsisCo2QwYjAdBgNVHQ4EFgQUB4xttNTlNaba\n"
    "55LdXLRjO/UdXJgwHwYDVR0jBBgwFoAUB4xttNTlNaba55LdXLRjO/UdXJgwDwYD\n"
    "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC\n"
    "IFN/nAJ+5S//luSwP2wWDmAy5LBA1qbNc1nbXah+/BvOAiEA/5oHqnT/UYv46Fn8\n"
    "w8xmY1Jk946nwG4yeV8lXdm6hVA=\n"
    "-----END CERTIFICATE-----\n",
    "-----BEGIN EC PRIVATE KEY-----\n"
    "MHcCAQEEIALyTZ2f07b7P39+V8RP40bUhFekcGYy0C2+sj4x++N5oAoGCCqGSM49\n"
    "AwEHoUQDQgAELDBpxCgYWNoDPNxsZ5Ddup3AneXGlZKFfZzWTSyhNns5u1zbinxx\n"
    "5FTOY/pHDQFuosR/WfmZw64EUkSrz7IrAg==\n"
    "-----END EC PRIVATE KEY-----\n"};

// The certificate is trusted while this lives (new TLS sockets take the default configuration).
class TrustedLoopbackIdentity {
public:
    TrustedLoopbackIdentity() {
        QSslConfiguration configuration = previous_;
        configuration.addCaCertificate(QSslCertificate(loopbackIdentity.certificatePem, QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    ~TrustedLoopbackIdentity() { QSslConfiguration::setDefaultConfiguration(previous_); }

private:
    const QSslConfiguration previous_ = QSslConfiguration::defaultConfiguration();
};

TEST_F(HttpFramingTest, HttpsVerifiesThePeerAndReadsTheSameStrictFraming) {
    const QByteArray chunked = chunkedHead() + "7\r\nsecured\r\n0\r\n\r\n";
    {
        testsupport::RawHttpServer untrusted({chunked}, &loopbackIdentity);
        const Ended refused = download(untrusted.url(u"/sub"_s));
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->kind, Kind::badCertificate) << refused.error->toString().toStdString();
        EXPECT_EQ(untrusted.requests(), QList<QByteArray>());
        EXPECT_EQ(leftovers(), QStringList());
    }
    const TrustedLoopbackIdentity trusted;
    testsupport::RawHttpServer server({chunked, chunkedHead() + "7\r\nsecu"}, &loopbackIdentity);
    const Ended ended = download(server.url(u"/sub"_s));
    ASSERT_TRUE(ended.response) << ended.error->toString().toStdString();
    EXPECT_EQ(stored(), "secured");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].startsWith("GET /sub HTTP/1.1\r\n")) << server.requests()[0].toStdString();
    QFile::remove(target);

    const Ended cut = download(server.url(u"/sub"_s));
    ASSERT_TRUE(cut.error);
    EXPECT_EQ(cut.error->kind, Kind::connectionError);
    EXPECT_EQ(leftovers(), QStringList());
}

} // namespace
