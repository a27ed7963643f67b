/*
 * Runs the parser's inner-link expansion against a fake server on loopback. Lines that are
 * subscription URLs are replaced in place by what they serve, or by an empty line when the
 * download fails or is refused. The same work on a file also decodes Base64 and checks the profile
 * limits. The tests cover which lines count as links, how order, parallel downloads and cancelling
 * behave, which hosts may be reached, and where the caps lie. Most tests go through expand, which
 * starts the task, and finishText, which waits for it.
 */
#include "parser_test_support.h"

#include "core/utils/json_reading.h"
#include "core/utils/profile_limits.h"
#include "gen/translations.h"

using namespace Qt::StringLiterals;

namespace {

using namespace parsertest;

// The defaults suit the fake server. A test about blocked hosts has to pass publicOnly itself, or
// its loopback links would simply be fetched.
class LinkExpansionTest : public ParserTest {
protected:
    // The fake server is on loopback: these subscriptions count as coming from this machine.
    std::shared_ptr<testsupport::TaskProbe<QString>> expand(const QString& text, HttpCancelToken token = {},
                                                           InnerLinkHosts hosts = InnerLinkHosts::localToo) {
        return testsupport::probe(parser->expandLinks(text, std::move(token), hosts));
    }

    // Waits for a task that is expected to succeed. A failed or unfinished one records a test
    // failure and gives an empty text, so the caller's comparison fails as well.
    QString finishText(const std::shared_ptr<testsupport::TaskProbe<QString>>& probe) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }, 60000));
        EXPECT_FALSE(probe->exception);
        return probe->value.value_or(QString());
    }
};

TEST_F(LinkExpansionTest, WhatCountsAsAnInnerLink) {
    // The check is strict about the start of the line and lenient about its end: a leading space
    // or a capitalized scheme disqualifies it, trailing spaces do not. A path beyond "/" is
    // required, so a bare site address stays an ordinary line, and an address that does not parse
    // is no link.
    const std::vector<std::pair<const char*, bool>> cases{
        {"https://h.example/sub", true},   {"http://h.example/a/b?x=1", true}, {"https://h.example/sub  ", true},
        {"https://h.example/", false},     {"https://h.example", false},       {" https://h.example/sub", false},
        {"HTTPS://h.example/sub", false},  {"vless://h.example/sub", false},   {"", false},
        {"https://[broken/sub", false},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(ProfileParser::isSubscriptionLink(QString::fromLatin1(line)), expected) << line;
}

TEST_F(LinkExpansionTest, InnerLinksAreReplacedInPlace) {
    server.setHandler([](const testsupport::FakeHttpRequest& request) {
        if (request.target == "/inner")
            return answer(200, "\n  trojan://one\ntrojan://two  \n");
        return answer(404);
    });
    const QString text = QStringLiteral("vless://first\n") + server.url(QStringLiteral("/inner")) +
                         QStringLiteral("\n") + server.url(QStringLiteral("/gone")) + QStringLiteral("\nvless://last");
    // The body is trimmed before it goes in, so its outer newlines and spaces vanish while the two
    // links stay on separate lines. The link answered with 404 leaves an empty line, which
    // accounts for the double newline before the last entry.
    EXPECT_EQ(finishText(expand(text)), u"vless://first\ntrojan://one\ntrojan://two\n\nvless://last");
}

TEST_F(LinkExpansionTest, NoInnerLinkLeavesTheTextAlone) {
    // None of these lines qualifies: one has no path and one starts with a space. The text must
    // come back unchanged, with its trailing newline.
    const QString text = QStringLiteral("vless://a\nhttps://h.example/\n https://h.example/x\n");
    EXPECT_EQ(finishText(expand(text)), text);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LinkExpansionTest, OrderIsKeptWhateverOrderDownloadsFinishIn) {
    server.setHandler([](const testsupport::FakeHttpRequest& request) {
        // Drops the leading "/n/" to get the number of the line.
        const int n = QByteArray(request.target).mid(3).toInt();
        // Requests 0 to 3 wait 120, 90, 60 and 30 ms and the later ones none, so answers arrive
        // out of order and a result joined by arrival would fail.
        auto response = answer(200, "node-" + QByteArray::number(n));
        // Early lines are slow, later ones fast.
        response.delayMs = n < 4 ? 120 - 30 * n : 0;
        return response;
    });
    QStringList lines;
    QStringList expected;
    for (int i = 0; i < 12; ++i) {
        lines << server.url(QStringLiteral("/n/%1").arg(i)) << QStringLiteral("vless://between-%1").arg(i);
        expected << QStringLiteral("node-%1").arg(i) << QStringLiteral("vless://between-%1").arg(i);
    }
    EXPECT_EQ(finishText(expand(lines.join(QLatin1Char('\n')))), expected.join(QLatin1Char('\n')));
}

TEST_F(LinkExpansionTest, ALargeSubscriptionWithManyInnerLinks) {
    server.setHandler([](const testsupport::FakeHttpRequest& request) {
        return answer(200, "inner" + QByteArray(request.target).mid(3));
    });
    QStringList lines;
    QStringList expected;
    for (int i = 0; i < 20000; ++i) {
        // One line in twenty is a link (7, 27, 47 and so on), which makes 1000 of the 20000 and
        // the request count checked at the end.
        if (i % 20 == 7) {
            lines << server.url(QStringLiteral("/n/%1").arg(i));
            expected << QStringLiteral("inner%1").arg(i);
        } else {
            lines << QStringLiteral("vless://node-%1@h:1#N%1").arg(i);
            expected << lines.last();
        }
    }
    EXPECT_EQ(finishText(expand(lines.join(QLatin1Char('\n')))), expected.join(QLatin1Char('\n')));
    EXPECT_EQ(server.requestCount(), 1000);
}

TEST_F(LinkExpansionTest, AtMostFourAtATimeAndCancelEndsIt) {
    server.setHandler([](const testsupport::FakeHttpRequest&) {
        testsupport::FakeHttpResponse silent;
        // Requests that never finish keep their slots taken, so the server's count shows how many
        // run at once.
        silent.neverAnswer = true;
        return silent;
    });
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << server.url(QStringLiteral("/n/%1").arg(i));
    HttpCancelToken token;
    // The token is passed by copy, and cancelling the original still ends the work, so copies
    // share one state.
    const auto probe = expand(lines.join(QLatin1Char('\n')), token);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 4; }));
    // A real pause: no fifth request is an absence on the network, which only time can show.
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), 4);
    token.cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    ASSERT_TRUE(probe->exception);
    try {
        std::rethrow_exception(probe->exception);
    } catch (const ProfileFailure& failure) {
        // Cancelling is reported as a failure with its own message, not as a text with the links
        // left empty.
        EXPECT_EQ(failure, ProfileFailure::cancelByUser(ProfileParser::innerLinkCanceledMessage));
    }
}

TEST_F(LinkExpansionTest, FileExpansionKeepsABase64FileWithoutLinks) {
    // Without an inner link the file keeps its Base64 form, down to the newline at the end. Once a
    // link has been replaced, the file holds the decoded text instead.
    const QByteArray encoded = QByteArray("vless://a\nvless://b").toBase64();
    writeFile(path(), encoded + "\n");
    const auto result = finish(parser->expandLinksInFile(path(), std::nullopt));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(readFile(path()), encoded + "\n");

    server.setHandler([](const testsupport::FakeHttpRequest&) { return answer(200, "ss://inner"); });
    writeFile(path(), QByteArray("vless://a\n" + server.url(QStringLiteral("/s")).toUtf8()).toBase64());
    const auto expanded = finish(parser->expandLinksInFile(path(), std::nullopt, InnerLinkHosts::localToo));
    ASSERT_TRUE(expanded.has_value());
    EXPECT_EQ(readFile(path()), QByteArrayLiteral("vless://a\nss://inner"));
}

TEST_F(LinkExpansionTest, ASubscriptionFromElsewhereNeverReadsLocalServices) {
    server.setHandler([](const testsupport::FakeHttpRequest&) { return answer(200, "secret-of-a-local-service"); });
    const QString port = QString::number(server.port());
    // Different spellings of this machine and its surroundings: loopback by number and by name,
    // link-local in both address families, the unspecified address and a name under localhost.
    const QStringList local{u"http://127.0.0.1:"_s + port + u"/admin"_s, u"http://localhost:"_s + port + u"/admin"_s,
                            u"http://[::1]:"_s + port + u"/admin"_s, u"http://169.254.169.254/latest/meta-data"_s,
                            u"http://[fe80::1]/x"_s, u"http://0.0.0.0:"_s + port + u"/admin"_s,
                            u"http://api.localhost:"_s + port + u"/admin"_s};
    const QString text = u"vless://a\n"_s + local.join(u'\n') + u"\nvless://b"_s;
    // Seven refused links leave seven empty lines. The six repeated newlines and the one before
    // the last entry add up to that.
    EXPECT_EQ(finishText(expand(text, {}, InnerLinkHosts::publicOnly)),
              u"vless://a\n"_s + QString(local.size() - 1, u'\n') + u"\nvless://b"_s);
    // The text alone would look the same if the answers had been fetched and thrown away. The
    // count proves that no connection was made.
    EXPECT_EQ(server.requestCount(), 0);

    // Which inner links a subscription may name follows where it came from.
    const struct {
        // Private and link-local ranges count as local, and LOCALHOST matches in capitals.
        // localhost.example.org merely begins with the word and is an ordinary public name.
        const char* url;
        InnerLinkHosts hosts;
    } sources[] = {
        {"https://sub.example.org/s", InnerLinkHosts::publicOnly},
        {"http://127.0.0.1:8080/s", InnerLinkHosts::localToo},
        {"http://LOCALHOST/s", InnerLinkHosts::localToo},
        {"http://[::1]/s", InnerLinkHosts::localToo},
        {"http://169.254.1.1/s", InnerLinkHosts::localToo},
        {"http://10.0.0.1/s", InnerLinkHosts::localToo},
        {"http://192.168.1.20:8000/s", InnerLinkHosts::localToo},
        {"http://[fd00::5]/s", InnerLinkHosts::localToo},
        {"http://8.8.8.8/s", InnerLinkHosts::publicOnly},
        {"http://localhost.example.org/s", InnerLinkHosts::publicOnly},
    };
    for (const auto& source : sources)
        EXPECT_EQ(ProfileParser::innerLinkHostsOf(QString::fromLatin1(source.url)), source.hosts) << source.url;
}

// The host's text is only the first check: a name that resolves here (a hosts-file entry, any DNS record) is
// refused at the address the request would connect to. (Redirects are checked the same way at every hop.)
TEST_F(LinkExpansionTest, NamesThatResolveHereAreRefusedAtTheirAddress) {
    const QString port = QString::number(server.port());
    server.setHandler([](const testsupport::FakeHttpRequest&) { return answer(200, "secret-of-a-local-service"); });
    // Every name resolves to loopback here, while the link texts themselves look public. Only a
    // check after resolving can refuse them.
    client->setResolver([](const QString&, QObject*, std::function<void(QList<QHostAddress>)> done) {
        done({QHostAddress(QHostAddress::LocalHost)});
    });
    const QString text = u"vless://a\nhttp://intranet.example:"_s + port + u"/admin\nhttps://cdn.example:"_s + port +
                         u"/sub\nvless://b"_s;
    EXPECT_EQ(finishText(expand(text, {}, InnerLinkHosts::publicOnly)), u"vless://a\n\n\nvless://b"_s);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LinkExpansionTest, InnerLinksAreCappedInNumberAndTotalSize) {
    server.setHandler([](const testsupport::FakeHttpRequest& request) {
        if (request.target.startsWith("/big/")) {
            testsupport::FakeHttpResponse big = answer(200);
            // Each body is 20 MiB, so three make 60 MiB and a fourth would bring the total to 80.
            big.streamedBodySize = 20LL * 1024 * 1024;
            return big;
        }
        return answer(200, "n");
    });
    QStringList big;
    for (int i = 0; i < 5; ++i)
        big << server.url(u"/big/%1"_s.arg(i));
    const QString sized = finishText(expand(big.join(u'\n')));
    const QStringList slots = sized.split(u'\n');
    // Refused links still leave their empty lines, so there must be five slots whatever was
    // dropped.
    ASSERT_EQ(slots.size(), 5);
    qint64 total = 0;
    int filled = 0;
    for (const QString& slot : slots) {
        total += slot.size();
        filled += slot.isEmpty() ? 0 : 1;
    }
    // Which three are filled is left open, since downloads overlap and any of them may be the ones
    // that fit.
    EXPECT_EQ(filled, 3);
    EXPECT_LE(total, ProfileParser::maxInnerLinkBytes);

    QStringList many;
    for (int i = 0; i < ProfileParser::maxInnerLinks + 3; ++i)
        many << server.url(u"/n/%1"_s.arg(i));
    // The server has already counted the large downloads, so only the difference belongs to this
    // part.
    const int before = server.requestCount();
    const QString counted = finishText(expand(many.join(u'\n')));
    EXPECT_EQ(server.requestCount() - before, ProfileParser::maxInnerLinks);
    // A fetched link gives the single letter n. Had the three links over the cap stayed in the
    // text, the "/n/" in their addresses would raise the count, so this also shows that they were
    // blanked.
    EXPECT_EQ(counted.count(u'n'), ProfileParser::maxInnerLinks);
}


// A profile may hold so many outbounds, and its JSON so many values: past either the add is refused with the
// client's own sentence, before the core reads anything. Link lines, a JSON configuration, and Base64 of links
// (decoded first) all count.
TEST_F(LinkExpansionTest, AProfilePastTheLimitsIsRefusedWithItsSentence) {
    const auto lines = [](qsizetype count) -> QByteArray {
        QByteArray text;
        // Ten is the length in bytes of one line, newline included, which spares the large text
        // repeated growth.
        text.reserve(count * 10);
        for (qsizetype i = 0; i < count; ++i)
            text += "vless://a\n";
        return text;
    };
    const auto outbounds = [](qsizetype count) -> QByteArray {
        QByteArray text = R"({"outbounds":[)";
        for (qsizetype i = 0; i < count; ++i)
            text += i ? ",{}" : "{}";
        return text + R"(],"endpoints":[]})";
    };
    QByteArray values = R"({"outbounds":[],"x":[)";
    // The loop adds maxJsonElements zeros and the closing piece one more, so this array alone is
    // past the limit. The outbounds are empty, so the other limit cannot be what refuses it.
    for (qsizetype i = 0; i < maxJsonElements; ++i)
        values += "0,";
    values += "0]}";
    const auto tooMany = ProfileFailure::overLimit({ProfileLimit::Kind::outbounds, maxProfileOutbounds});
    // An empty failure means the content must be accepted. Testing exactly the limit and one more
    // catches a comparison that is off by one.
    const struct {
        const char* what;
        QByteArray content;
        std::optional<ProfileFailure> failure;
    } cases[] = {
        {"links at the limit", lines(maxProfileOutbounds), std::nullopt},
        {"links past it", lines(maxProfileOutbounds + 1), tooMany},
        {"Base64 of links past it", lines(maxProfileOutbounds + 1).toBase64(), tooMany},
        {"JSON outbounds at the limit", outbounds(maxProfileOutbounds), std::nullopt},
        {"JSON outbounds past it", outbounds(maxProfileOutbounds + 1), tooMany},
        {"JSON values past their limit", values,
         ProfileFailure::overLimit({ProfileLimit::Kind::jsonElements, maxJsonElements})},
    };
    for (const auto& each : cases) {
        writeFile(path(), each.content);
        const auto result = finish(parser->expandLinksInFile(path(), std::nullopt));
        if (!each.failure) {
            // The streamed part runs only if the expectation fails, so error() is not called on a
            // result that holds a value.
            EXPECT_TRUE(result.has_value()) << each.what << ": " << result.error().toString().toStdString();
            continue;
        }
        // Stops the test if the content was accepted, because error() on the next line needs a
        // result without a value.
        ASSERT_FALSE(result.has_value()) << each.what;
        EXPECT_EQ(result.error(), *each.failure) << each.what << ": " << result.error().toString().toStdString();
    }

    const Translations t;
    // The sentence contains the limit as a number, so changing maxProfileOutbounds from 250000
    // means changing this text too.
    EXPECT_EQ(tooMany.present(t),
              (Presentation{u"Invalid configuration"_s,
                            u"This profile has more than 250000 proxies, more than the app can use. Ask your provider "
                            u"for a smaller subscription."_s}));
}

} // namespace
