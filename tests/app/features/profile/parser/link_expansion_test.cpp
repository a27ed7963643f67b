#include "parser_test_support.h"

namespace {

using namespace parsertest;

class LinkExpansionTest : public ParserTest {
protected:
    std::shared_ptr<testsupport::TaskProbe<QString>> expand(const QString& text, HttpCancelToken token = {}) {
        return testsupport::probe(parser->expandLinks(text, std::move(token)));
    }

    QString finishText(const std::shared_ptr<testsupport::TaskProbe<QString>>& probe) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }, 60000));
        EXPECT_FALSE(probe->exception);
        return probe->value.value_or(QString());
    }
};

TEST_F(LinkExpansionTest, WhatCountsAsAnInnerLink) {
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
    EXPECT_EQ(finishText(expand(text)), u"vless://first\ntrojan://one\ntrojan://two\n\nvless://last");
}

TEST_F(LinkExpansionTest, NoInnerLinkLeavesTheTextAlone) {
    const QString text = QStringLiteral("vless://a\nhttps://h.example/\n https://h.example/x\n");
    EXPECT_EQ(finishText(expand(text)), text);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LinkExpansionTest, OrderIsKeptWhateverOrderDownloadsFinishIn) {
    server.setHandler([](const testsupport::FakeHttpRequest& request) {
        const int n = QByteArray(request.target).mid(3).toInt();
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
        silent.neverAnswer = true;
        return silent;
    });
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << server.url(QStringLiteral("/n/%1").arg(i));
    HttpCancelToken token;
    const auto probe = expand(lines.join(QLatin1Char('\n')), token);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 4; }));
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), 4);
    token.cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    ASSERT_TRUE(probe->exception);
    try {
        std::rethrow_exception(probe->exception);
    } catch (const ProfileFailure& failure) {
        EXPECT_EQ(failure, ProfileFailure::cancelByUser(ProfileParser::innerLinkCanceledMessage));
    }
}

TEST_F(LinkExpansionTest, FileExpansionKeepsABase64FileWithoutLinks) {
    const QByteArray encoded = QByteArray("vless://a\nvless://b").toBase64();
    writeFile(path(), encoded + "\n");
    const auto result = finish(parser->expandLinksInFile(path(), std::nullopt));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(readFile(path()), encoded + "\n");

    server.setHandler([](const testsupport::FakeHttpRequest&) { return answer(200, "ss://inner"); });
    writeFile(path(), QByteArray("vless://a\n" + server.url(QStringLiteral("/s")).toUtf8()).toBase64());
    const auto expanded = finish(parser->expandLinksInFile(path(), std::nullopt));
    ASSERT_TRUE(expanded.has_value());
    EXPECT_EQ(readFile(path()), QByteArrayLiteral("vless://a\nss://inner"));
}

} // namespace
