#include "http_test_support.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

using namespace httptest;
using Kind = HttpRequestError::Kind;
using testsupport::FakeHttpRequest;
using testsupport::FakeHttpResponse;

class HttpDownloadTest : public HttpClientTest {
protected:
    QTemporaryDir dir = testsupport::makeTempDir();
    QString target = dir.filePath(u"profile.json"_s);

    QStringList leftovers() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(HttpDownloadTest, StreamsTheBodyIntoTheFileAndReportsProgress) {
    const QByteArray body(300 * 1024, 'z');
    server.setHandler([&](const FakeHttpRequest&) { return text(200, body); });
    QList<std::pair<qint64, qint64>> progress;
    const auto ended = finish(testsupport::probe(client.download(
        server.url(), target, std::nullopt,
        {.onReceiveProgress = [&](qint64 received, qint64 total) { progress.emplaceBack(received, total); }})));
    ASSERT_TRUE(ended.response) << ended.error->toString().toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), (std::pair<qint64, qint64>(body.size(), body.size())));
    EXPECT_EQ(leftovers(), QStringList{u"profile.json"_s});
}

TEST_F(HttpDownloadTest, ABrokenTransferLeavesNoPartialFile) {
    FakeHttpResponse cut;
    cut.streamedBodySize = 512 * 1024;
    cut.closeAfterBodyBytes = 100 * 1024;
    server.setHandler([&](const FakeHttpRequest&) { return cut; });
    qint64 received = 0;
    const auto ended = finish(testsupport::probe(
        client.download(server.url(), target, std::nullopt,
                        {.onReceiveProgress = [&](qint64 bytes, qint64) { received = bytes; }, .retry = false})));
    ASSERT_TRUE(ended.error);
    EXPECT_EQ(ended.error->kind, Kind::connectionError);
    EXPECT_GT(received, 0);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(HttpDownloadTest, ACancelledDownloadLeavesNoPartialFileAndAnEarlierFileStays) {
    {
        QFile earlier(target);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    FakeHttpResponse slow;
    slow.streamedBodySize = 8 * 1024 * 1024;
    server.setHandler([&](const FakeHttpRequest&) { return slow; });
    HttpCancelToken token;
    const auto request = testsupport::probe(
        client.download(server.url(), target, token, {.onReceiveProgress = [&](qint64, qint64) { token.cancel(); }}));
    const auto ended = finish(request);
    ASSERT_TRUE(ended.error);
    EXPECT_EQ(ended.error->kind, Kind::cancelled);
    EXPECT_EQ(leftovers(), QStringList{u"profile.json"_s});
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "earlier");
}

TEST_F(HttpDownloadTest, AFileThatCannotBeWrittenFailsTheDownload) {
    server.setHandler([](const FakeHttpRequest&) { return text(200, "body"); });
    const auto ended = finish(testsupport::probe(
        client.download(server.url(), dir.filePath(u"missing/folder/x"_s), std::nullopt, {.retry = false})));
    ASSERT_TRUE(ended.error);
    EXPECT_EQ(ended.error->kind, Kind::other);
    ASSERT_TRUE(ended.error->cause);
    EXPECT_EQ(ended.error->cause->type, HttpErrorCause::Type::os);
}

// A disk that fills up during the download: writes past a file-size limit fail as they do on a full disk (the
// limit is the process's, so it is lifted again at once). The download fails, no partial file is left, and the
// file it was to replace stays as it was.
TEST_F(HttpDownloadTest, ADownloadThatMeetsAFullDiskFailsAndKeepsTheEarlierFile) {
    {
        QFile earlier(target);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    const QByteArray body(2 * 1024 * 1024, 'z');
    server.setHandler([&](const FakeHttpRequest&) { return text(200, body); });
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto ended = finish(testsupport::probe(client.download(server.url(), target, std::nullopt, {.retry = false})));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousSignal);

    ASSERT_TRUE(ended.error);
    EXPECT_EQ(ended.error->kind, Kind::other);
    EXPECT_EQ(ended.error->message, u"The file could not be written"_s);
    ASSERT_TRUE(ended.error->cause);
    EXPECT_EQ(ended.error->cause->type, HttpErrorCause::Type::os);
    EXPECT_EQ(leftovers(), QStringList{u"profile.json"_s});
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "earlier");
}

TEST_F(HttpDownloadTest, TheBodyOfARefusedDownloadIsDecodedByItsContentType) {
    server.setHandler([](const FakeHttpRequest& request) {
        FakeHttpResponse response = text(404, request.target == "/text" ? "gone" : R"({"error":"gone"})");
        response.headers.emplaceBack("Content-Type",
                                     request.target == "/text" ? "text/plain; charset=utf-8" : "application/json");
        return response;
    });
    const auto asText = finish(testsupport::probe(client.download(server.url(u"/text"_s), target, std::nullopt)));
    ASSERT_TRUE(asText.error);
    EXPECT_EQ(std::get<QString>(asText.error->response->body), u"gone"_s);
    const auto asJson = finish(testsupport::probe(client.download(server.url(u"/json"_s), target, std::nullopt)));
    ASSERT_TRUE(asJson.error);
    EXPECT_EQ(std::get<nlohmann::ordered_json>(asJson.error->response->body)["error"], "gone");
    EXPECT_EQ(leftovers(), QStringList());
}

TEST(ProgressTotal, IsTheContentLengthUnlessUnknownOrCompressed) {
    struct Case {
        QList<std::pair<QByteArray, QByteArray>> headers;
        qint64 total;
    };
    const Case cases[] = {
        {{{"Content-Length", "1234"}}, 1234},
        {{}, -1},
        {{{"Content-Length", "1234"}, {"Content-Encoding", "gzip"}}, -1},
        {{{"content-length", "10"}, {"content-encoding", "deflate"}}, -1},
        {{{"Content-Length", "10"}, {"Content-Encoding", "compress"}}, -1},
        {{{"Content-Length", "10"}, {"Content-Encoding", "identity"}}, 10},
        {{{"Content-Length", "ten"}}, -1},
    };
    for (const Case& c : cases) {
        HttpResponse head;
        head.headers = c.headers;
        EXPECT_EQ(progressTotalOf(head), c.total);
    }
}

} // namespace
