// FetchUrl's redirects: a server named by a public name never leads the stand-in into this machine or its networks.
#include "http_fetcher.h"
#include "raw_http_server.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using testsupport::RawHttpServer;

QByteArray redirectTo(const QByteArray& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

TEST(StandinFetchRedirects, AServerNamedByAPublicNameCannotLeadIntoThisMachine) {
    // Every name resolves to loopback, as a hosts-file entry or a DNS record would make it.
    standin::HttpFetcher fetcher([](const QString&, QObject*, std::function<void(QList<QHostAddress>)> done) {
        done({QHostAddress(QHostAddress::LocalHost)});
    });
    const QByteArray secret = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nlocal secret";
    RawHttpServer local({secret});
    const QByteArray port = QByteArray::number(local.port());
    const QByteArray byName = "http://sneaky.example:" + port + "/admin";
    for (const QByteArray& location : {local.url(u"/admin"_s).toUtf8(), byName}) {
        RawHttpServer subscription({redirectTo(location)});
        const auto reply = fetcher.fetch(
            "http://sub.example:" + std::to_string(subscription.port()) + "/sub", "QuillmarshTest/1.0", 10s);
        EXPECT_EQ(reply.error(), kcore::FETCH_URL_ERROR_OTHER) << location.toStdString();
        EXPECT_EQ(reply.error_detail(), "the server redirected to a local address") << location.toStdString();
        EXPECT_TRUE(reply.body().empty());
        EXPECT_EQ(subscription.requests().size(), 1);
    }
    EXPECT_TRUE(local.requests().isEmpty());

    // A URL that names this machine itself may be sent on within it.
    RawHttpServer fromHere({redirectTo(local.url(u"/admin"_s).toUtf8())});
    const auto followed = fetcher.fetch(fromHere.url(u"/sub"_s).toStdString(), "QuillmarshTest/1.0", 10s);
    EXPECT_EQ(followed.error(), kcore::FETCH_URL_ERROR_NONE) << followed.error_detail();
    EXPECT_EQ(followed.body(), "local secret");
}

} // namespace
