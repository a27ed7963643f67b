// Share links to outbounds, as Parse uses them for link lists.
#include "share_links.h"

#include "config_outbounds.h"
#include "core/utils/json_reading.h"
#include "core/utils/profile_limits.h"

#include <gtest/gtest.h>

namespace {

// Feeds share links to the converter in two ways and compares what comes out. The table of single
// links goes through outboundFromShareLink, which gives one JSON outbound or nothing; the later
// tests pass newline-separated texts to configFromShareLinks, which gives a whole configuration or
// an error text. The list tests cover what a single link cannot show: tags that depend on line
// numbers and on earlier tags, and errors that name a line. The last test builds very large inputs
// to probe both sides of the outbound limit, for links and for JSON, and to exceed the limit on
// JSON values.
struct LinkCase {
    const char* name;
    const char* link;
    // Expected outbound fields as JSON; "null" when the link must be refused.
    const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LinkCase. Without it a failing case would be shown as the raw bytes of its three pointers.
void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

class ShareLinkTest : public ::testing::TestWithParam<LinkCase> {};

// The comparison is between ordered_json values, whose objects keep insertion order and compare in
// that order. A new row must therefore list its keys in the order the converter writes them: type,
// tag, server and server_port, then the fields of the protocol.
TEST_P(ShareLinkTest, BecomesOneOutbound) {
    const auto outbound = standin::outboundFromShareLink(GetParam().link);
    const auto expected = nlohmann::ordered_json::parse(GetParam().expected);
    if (expected.is_null()) {
        // The streamed dump() is evaluated when the expectation fails, which here means an
        // outbound does exist, so the dereference never meets an empty optional.
        EXPECT_FALSE(outbound.has_value()) << outbound->dump();
        return;
    }
    ASSERT_TRUE(outbound.has_value());
    EXPECT_EQ(*outbound, expected) << outbound->dump();
}

// Parts of a link that have no place in the outbound are expected to vanish: the Vless row carries
// security and sni, yet its JSON has neither. A missing fragment gives an empty tag at this level,
// since naming untagged links is left to the list conversion. The Hy2 row shows that the scheme is
// matched without regard to case and that its short form yields the type hysteria2. Row names
// become test names through the closing lambda, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Links, ShareLinkTest,
    ::testing::Values(
        LinkCase{"Vless", "vless://uuid-1@example.com:443?security=reality&sni=a.b#Tag%20A",
                 R"({"type":"vless","tag":"Tag A","server":"example.com","server_port":443,"uuid":"uuid-1"})"},
        LinkCase{
            "VmessBase64Json",
            "vmess://eyJ2IjogIjIiLCAicHMiOiAiVk0iLCAiYWRkIjogInZtLmV4YW1wbGUiLCAicG9ydCI6ICI4NDQzIiwgImlkIjogImlkLTEi"
            "LCAiYWlkIjogIjAifQ==",
            R"({"type":"vmess","tag":"VM","server":"vm.example","server_port":8443,"uuid":"id-1"})"},
        LinkCase{"TrojanIpv6EncodedPassword", "trojan://pass%40word@[2001:db8::1]:443#T",
                 R"({"type":"trojan","tag":"T","server":"2001:db8::1","server_port":443,"password":"pass@word"})"},
        LinkCase{"ShadowsocksBase64UserInfo", "ss://YWVzLTI1Ni1nY206c2VjcmV0@ss.example:8388#S",
                 R"({"type":"shadowsocks","tag":"S","server":"ss.example","server_port":8388,
                     "method":"aes-256-gcm","password":"secret"})"},
        LinkCase{"ShadowsocksPlainUserInfo", "ss://aes-128-gcm:pw@ss2.example:1234",
                 R"({"type":"shadowsocks","tag":"","server":"ss2.example","server_port":1234,
                     "method":"aes-128-gcm","password":"pw"})"},
        LinkCase{"ShadowsocksLegacyWhole", "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwd0BsZWdhY3kuZXhhbXBsZTo5OTk#Legacy",
                 R"({"type":"shadowsocks","tag":"Legacy","server":"legacy.example","server_port":999,
                     "method":"chacha20-ietf-poly1305","password":"pw"})"},
        LinkCase{"Hysteria2", "hysteria2://auth@hy.example:8443/?sni=x#H",
                 R"({"type":"hysteria2","tag":"H","server":"hy.example","server_port":8443,"password":"auth"})"},
        LinkCase{"Hy2", "HY2://auth@hy.example:8443",
                 R"({"type":"hysteria2","tag":"","server":"hy.example","server_port":8443,"password":"auth"})"},
        LinkCase{"VlessWithoutUuid", "vless://@host.example:443#x", "null"},
        LinkCase{"TrojanWithoutPort", "trojan://pw@host.example#x", "null"},
        LinkCase{"PortOutOfRange", "trojan://pw@host.example:70000", "null"},
        LinkCase{"OtherScheme", "http://user@host.example:80", "null"},
        LinkCase{"VmessNotBase64", "vmess://not*base64", "null"}),
    [](const ::testing::TestParamInfo<LinkCase>& test) { return std::string(test.param.name); });

TEST(ShareLinkListTest, NamesUntaggedLinksByLineAndKeepsTagsUnique) {
    const auto config = standin::configFromShareLinks("trojan://a@h.example:1#Same\n"
                                                      "\n"
                                                      "trojan://b@h.example:2#Same\n"
                                                      "vless://u@h.example:3\n");
    ASSERT_TRUE(config.has_value());
    std::vector<std::string> tags;
    for (const auto& outbound : (*config)["outbounds"])
        tags.push_back(outbound["tag"]);
    EXPECT_EQ(tags, (std::vector<std::string>{"Same", "Same (2)", "vless-4"}));
}

// A refused text gives an empty list, so a test expecting tags fails with a plain mismatch instead
// of reading an absent value. The error text is lost on the way; tests that care about it call
// configFromShareLinks themselves.
std::vector<std::string> tagsOf(std::string_view links) {
    const auto config = standin::configFromShareLinks(links);
    std::vector<std::string> tags;
    if (config)
        for (const auto& outbound : (*config)["outbounds"])
            tags.push_back(outbound["tag"]);
    return tags;
}

// A numbered tag already taken, by a link's own fragment or by an earlier repeat, is skipped.
TEST(ShareLinkListTest, NumbersRepeatsPastTagsAlreadyTaken) {
    // The second A takes "A (2)". The third link asks for that very tag and is numbered on its
    // full text, giving "A (2) (2)". The fourth A finds 2 taken and moves on to 3.
    EXPECT_EQ(tagsOf("trojan://a@h.example:1#A\ntrojan://a@h.example:1#A\ntrojan://a@h.example:1#A%20(2)\n"
                     "trojan://a@h.example:1#A\n"),
              (std::vector<std::string>{"A", "A (2)", "A (2) (2)", "A (3)"}));
    // Here the number is claimed by a fragment first: the second plain A skips "A (2)" and becomes
    // "A (3)", which pushes the link really called "A (3)" to "A (3) (2)" and the last A to 4.
    EXPECT_EQ(tagsOf("trojan://a@h.example:1#A%20(2)\ntrojan://a@h.example:1#A\ntrojan://a@h.example:1#A\n"
                     "trojan://a@h.example:1#A%20(3)\ntrojan://a@h.example:1#A\n"),
              (std::vector<std::string>{"A (2)", "A", "A (3)", "A (3) (2)", "A (4)"}));
    EXPECT_EQ(tagsOf("trojan://a@h.example:1\ntrojan://a@h.example:1#trojan-1\ntrojan://a@h.example:1\n"),
              (std::vector<std::string>{"trojan-1", "trojan-1 (2)", "trojan-3"}));
}

// Tags are made unique as the configuration writes them: bytes that are not UTF-8 read as U+FFFD first.
TEST(ShareLinkListTest, TagsThatAreNotUtf8AreMadeUniqueAsWritten) {
    // The bytes FF and FE differ, but neither is valid UTF-8, so both turn into the same
    // replacement character and the second needs a number. Comparing the raw bytes would have let
    // two equal tags through. C3 A9 is a valid pair and stays as it is.
    EXPECT_EQ(tagsOf("trojan://a@h.example:1#%FF\ntrojan://a@h.example:1#%FE\ntrojan://a@h.example:1#ok%C3%A9\n"),
              (std::vector<std::string>{"\uFFFD", "\uFFFD (2)", "ok\u00e9"}));
    const auto config = standin::configFromShareLinks("trojan://a@h.example:1#%FF\ntrojan://a@h.example:1#%FE\n");
    ASSERT_TRUE(config.has_value());
    // By default dump() throws on a string that is not valid UTF-8, so this shows that the
    // replaced text, not the raw bytes, is what the configuration holds.
    EXPECT_NO_THROW(static_cast<void>(config->dump()));
}

// A password (or id) that is not UTF-8 text cannot be written unchanged: the text is refused, naming the line.
TEST(ShareLinkListTest, RefusesACredentialThatIsNotUtf8) {
    const struct {
        const char* links;
        const char* error;
    } cases[] = {
        {"trojan://a@h.example:1#A\ntrojan://%FF@h.example:1#B\n", "line 2: the password of a trojan link is not UTF-8 text"},
        {"vless://%C3@h.example:1\n", "line 1: the uuid of a vless link is not UTF-8 text"},
        {"ss://aes-128-gcm:%FE@h.example:1\n", "line 1: the password of a ss link is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        const auto config = standin::configFromShareLinks(c.links);
        ASSERT_FALSE(config.has_value()) << c.links;
        // The whole message is compared. It names the scheme as the link spells it, "ss" rather
        // than the outbound type shadowsocks, and counts lines from 1.
        EXPECT_EQ(config.error(), c.error);
    }
    // Escaped bytes beyond ASCII are accepted in a password as long as they form valid UTF-8.
    EXPECT_EQ(tagsOf("trojan://p%C3%A9@h.example:1#ok\n"), std::vector<std::string>{"ok"});
}

// A control character, raw or escaped, would reach the stored configuration, and a port outside 1 to 65535 names no
// server: the text is refused, naming the line, rather than the link left out without a word.
TEST(ShareLinkListTest, RefusesLinksWithControlCharactersOrBadPorts) {
    const struct {
        std::string links;
        const char* error;
    } cases[] = {
        {"trojan://a@h.example:1#nul%00name\n", "line 1: a trojan link holds a control character"},
        {"trojan://a@h.example:1#ok\nvless://id@h.example:1#esc%1Bname\n", "line 2: a vless link holds a control character"},
        {std::string("trojan://a@h.example:1#x\x01y\n"), "line 1: a trojan link holds a control character"},
        {"ss://aes-128-gcm:p%7Fw@h.example:1#x\n", "line 1: a ss link holds a control character"},
        {"trojan://a@h.example:1#ok\nvless://id@h.example:0#x\n",
         "line 2: the port of a vless link is not a whole number from 1 to 65535"},
        {"trojan://a@h.example:70000\n", "line 1: the port of a trojan link is not a whole number from 1 to 65535"},
        {"hy2://p@h.example:-5\n", "line 1: the port of a hy2 link is not a whole number from 1 to 65535"},
        {"ss://aes-128-gcm:pw@h.example:443.5#x\n",
         "line 1: the port of a ss link is not a whole number from 1 to 65535"},
        {"ss://YWVzLTI1Ni1nY206cGFzc0AxLjIuMy40OjA=#x\n", "line 1: the port of a ss link is not a whole number from 1 to 65535"},
        {"vmess://eyJhZGQiOiJoLmV4YW1wbGUiLCJwb3J0Ijo3MDAwMCwiaWQiOiJ1IiwicHMiOiJ2In0=\n", "line 1: the port of a vmess link is not a whole number from 1 to 65535"},
    };
    for (const auto& c : cases) {
        const auto config = standin::configFromShareLinks(c.links);
        ASSERT_FALSE(config.has_value()) << c.links;
        EXPECT_EQ(config.error(), c.error);
    }
    EXPECT_EQ(tagsOf("trojan://a@h.example:1#tab%20name\n"), std::vector<std::string>{"tab name"});
    // A port written as text in a vmess link's JSON is a port; a link with no port at all is not read, as before.
    EXPECT_EQ(tagsOf("vmess://eyJhZGQiOiJoLmV4YW1wbGUiLCJwb3J0IjoiNDQzIiwiaWQiOiJ1IiwicHMiOiJ2In0=\nvless://id@[2001:db8::1]#none\n"), std::vector<std::string>{"v"});
}

// The result is checked directly because tagsOf would return the same empty list for an error and
// for a configuration without outbounds.
TEST(ShareLinkListTest, RefusesATextWithoutAnyLink) {
    EXPECT_FALSE(standin::configFromShareLinks("just words\n").has_value());
}

// A profile holds at most maxProfileOutbounds outbounds, as links or as JSON entries, and a JSON document at most
// maxJsonElements values: a core refuses more with a reason, before it starts on them.
TEST(ProfileLimitsTest, TheCoreRefusesMoreOutboundsAndValuesThanAProfileMayHold) {
    const auto links = [](qsizetype count) {
        std::string text;
        // With six-digit numbers a line has 33 characters, so 40 for each link keeps the string
        // from growing again while it is filled.
        text.reserve(static_cast<std::size_t>(count) * 40);
        for (qsizetype i = 0; i < count; ++i)
            text += "trojan://p@h.example:443#n" + std::to_string(i) + "\n";
        return text;
    };
    EXPECT_TRUE(standin::configFromShareLinks(links(maxProfileOutbounds)).has_value());
    const auto tooMany = standin::configFromShareLinks(links(maxProfileOutbounds + 1));
    ASSERT_FALSE(tooMany.has_value());
    // The number is spelled out here instead of being taken from the constant, so a change of the
    // limit has to be carried over to this line.
    EXPECT_NE(tooMany.error().find("250000"), std::string::npos) << tooMany.error();

    const auto entries = [](qsizetype count) {
        std::string text = R"({"outbounds":[)";
        for (qsizetype i = 0; i < count; ++i)
            text += i ? R"(,{"tag":"t"})" : R"({"tag":"t"})";
        return text + R"(],"endpoints":[{"tag":"e"}]})";
    };
    // The one endpoint counts towards the same limit. With maxProfileOutbounds - 1 outbounds the
    // total is exactly the maximum and is readable; one outbound more exceeds it. Parsing succeeds
    // both times, since this limit is applied by proxyOutbounds.
    for (const auto& [count, readable] : {std::pair{maxProfileOutbounds - 1, true}, std::pair{maxProfileOutbounds, false}}) {
        const auto config = standin::parseConfigJson(entries(count));
        ASSERT_TRUE(config.has_value());
        EXPECT_EQ(standin::proxyOutbounds(*config).has_value(), readable) << count;
    }

    std::string values = R"({"outbounds":[],"x":[)";
    // The loop writes maxJsonElements zeros, each with a comma, and the closing text adds one
    // more. The array alone is thus over the limit, whether or not the objects and arrays around
    // it are counted.
    for (qsizetype i = 0; i < maxJsonElements; ++i)
        values += "0,";
    values += "0]}";
    const auto refused = standin::parseConfigJson(values);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("values"), std::string::npos) << refused.error();
}

} // namespace
