/*
 * Pins down how a location text is split into scheme, host, path, query and fragment, and how a
 * path and query are joined back into text. The table of cases covers the splitting and decoding,
 * the single tests cover refusal, the bound on the query, the round trip and trailing slashes.
 * Parsing yields an optional, so a text that is no location gives an empty result.
 */
#include "router/route_location.h"

#include <gtest/gtest.h>

using platform::QueryItems;
using platform::RouteLocation;

namespace {

struct ParseCase {
    const char* text;
    const char* scheme;
    const char* host;
    const char* path;
    QueryItems query;
    const char* fragment;
};

class RouteLocationParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RouteLocationParse, splitsAndDecodes) {
    const auto& c = GetParam();
    const auto location = RouteLocation::parse(QString::fromUtf8(c.text));
    ASSERT_TRUE(location.has_value()) << c.text;
    EXPECT_EQ(location->scheme, QString::fromUtf8(c.scheme));
    EXPECT_EQ(location->host, QString::fromUtf8(c.host));
    EXPECT_EQ(location->path, QString::fromUtf8(c.path));
    EXPECT_EQ(location->query, c.query);
    EXPECT_EQ(location->fragment, QString::fromUtf8(c.fragment));
}

// The query is split before it is decoded: in "x=a%26b%23c&y=1+2&flag" the encoded "&" stays
// inside the value "a&b#c", the plus stays a plus, and "flag" without "=" gets an empty value. The
// path keeps its percent codes, so an encoded slash is not taken for a separator. A scheme comes
// out in lower case, and a missing path becomes "/".
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteLocationParse,
    ::testing::Values(
        ParseCase{"/home", "", "", "/home", {}, ""},
        ParseCase{"/settings/routing-options?routeRule=x", "", "", "/settings/routing-options", {{"routeRule", "x"}}, ""},
        ParseCase{"/a?x=a%26b%23c&y=1+2&flag", "", "", "/a", {{"x", "a&b#c"}, {"y", "1+2"}, {"flag", ""}}, ""},
        ParseCase{"/p/caf%C3%A9?q=%E2%82%AC#top", "", "", "/p/caf%C3%A9", {{"q", "\u20ac"}}, "top"},
        ParseCase{"korvane://import/https%3A%2F%2Fex.test%2Fs?x=1#Name", "korvane", "import",
                  "/https%3A%2F%2Fex.test%2Fs", {{"x", "1"}}, "Name"},
        ParseCase{"KORVANE://settings", "korvane", "settings", "/", {}, ""}));

TEST(RouteLocation, refusesWhatIsNoLocation) {
    EXPECT_FALSE(RouteLocation::parse(QString()));
    EXPECT_FALSE(RouteLocation::parse(QStringLiteral("home")));
    // With the leading slash this is one character over the limit.
    EXPECT_FALSE(RouteLocation::parse(QStringLiteral("/") + QString(RouteLocation::maxLength, u'a')));
}

TEST(RouteLocation, boundsTheQuery) {
    QString text = QStringLiteral("/a?");
    for (int i = 0; i < RouteLocation::maxQueryItems + 50; ++i)
        text += QStringLiteral("k%1=v&").arg(i);
    // Items past the bound are dropped; the location itself is still accepted.
    EXPECT_EQ(qsizetype(RouteLocation::parse(text)->query.size()), RouteLocation::maxQueryItems);
}

TEST(RouteLocation, buildEncodesWhatParsingDecodes) {
    const QueryItems query{{"url", "korvane://import/https://h.test/s?a=1&b=2#N"}, {"k y", "50% + x"}};
    const auto text = RouteLocation::build(QStringLiteral("/intro"), query);
    // A bare "#" would cut the rest off as a fragment, and a second "&" would split the url value
    // in two; the single one left separates the two items.
    EXPECT_FALSE(text.mid(1).contains(u'#'));
    EXPECT_EQ(text.count(u'&'), 1);
    const auto parsed = RouteLocation::parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->path, QStringLiteral("/intro"));
    EXPECT_EQ(parsed->query, query);
    EXPECT_EQ(parsed->pathAndQuery(), text);
}

TEST(RouteLocation, normalizedPathDropsTrailingSlashes) {
    EXPECT_EQ(RouteLocation::parse(QStringLiteral("/settings/"))->normalizedPath(), QStringLiteral("/settings"));
    // The root is itself a slash and must not shrink to an empty path.
    EXPECT_EQ(RouteLocation::parse(QStringLiteral("/"))->normalizedPath(), QStringLiteral("/"));
}

} // namespace
