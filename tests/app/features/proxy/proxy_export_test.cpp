/*
 * Checks how one proxy's configuration is cut out of a larger JSON text, and how proxies are
 * named, judged shareable, resolved and explained to the user. The configuration tests pass raw or
 * generated JSON to singleProxyConfig and either compare the returned text or parse it again, with
 * an absent result meaning that no configuration could be chosen. The remaining tests fill
 * messages by hand and change one field at a time, so later expectations in a test depend on the
 * values set before them.
 */
#include "core/utils/json_reading.h"
#include "features/proxy/model/insecure_reason.h"
#include "features/proxy/model/proxy_info.h"
#include "features/proxy/model/single_proxy_config.h"
#include "features/proxy/notifier/deep_search_prompt.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

// An absent text becomes a null Json. Indexing a const null by key throws, so a missing
// configuration still fails the test that reads it.
Json parsed(const std::optional<QString>& text) {
    return text ? Json::parse(text->toStdString()) : Json();
}

TEST(SingleProxyConfig, rawEntriesAreNarrowedByPortThenHost) {
    const QString raw = QStringLiteral(R"({"outbounds":[
        {"tag":"Paris","type":"vless","server":"a.example","server_port":443},
        {"tag":"Paris","type":"vless","server":"b.example","server_port":8443}]})");
    // No raw entry is tagged "Paris § 2", but both carry the base name "Paris". Port 8443 leaves
    // only b.example, and the entry keeps its raw tag in the result.
    const auto second = parsed(singleProxyConfig("Paris § 2", "", 8443, std::nullopt, raw));
    EXPECT_EQ(second["outbounds"][0]["server"], "b.example");
    EXPECT_EQ(second["outbounds"][0]["tag"], "Paris");
    // Neither chosen from the raw text: the generated one decides.
    const QString generated = QStringLiteral(R"({"outbounds":[{"tag":"Paris § 2","server_port":443}]})");
    // Port 0 does not narrow, so both entries remain and nothing is chosen without a generated
    // text to fall back on.
    EXPECT_EQ(singleProxyConfig("Paris § 2", "", 0, std::nullopt, raw), std::nullopt);
    EXPECT_TRUE(singleProxyConfig("Paris § 2", "", 0, generated, raw));
    EXPECT_EQ(singleProxyConfig("Paris § 2", "", 8443, generated), std::nullopt) << "the generated port differs";
    EXPECT_EQ(singleProxyConfig("x", "", 0, std::nullopt, QStringLiteral("not json")), std::nullopt);
    // Valid JSON is not enough: a top-level array is refused like unparsable text.
    EXPECT_EQ(singleProxyConfig("x", "", 0, QStringLiteral("[1]"), QStringLiteral("")), std::nullopt);
}

TEST(SingleProxyConfig, followsTheDetourChainAndCutsItAtAHiddenHop) {
    const QString raw = QStringLiteral(R"({"outbounds":[
        {"tag":"exit","type":"trojan","detour":"relay","domain_resolver":"dns","server":"e"},
        {"tag":"relay","type":"ss","detour":"entry§hide§1"},
        {"tag":"entry§hide§1","type":"ss"}]})");
    const auto text = singleProxyConfig("exit", "", 0, std::nullopt, raw);
    ASSERT_TRUE(text);
    // Comparing the whole text pins member order and two-space indentation as well as content. The
    // domain_resolver member is dropped, and relay loses its detour because the hop it names is
    // hidden; keeping it would leave a reference to an outbound that is not in the result.
    EXPECT_EQ(*text, QStringLiteral(R"({
  "outbounds": [
    {
      "tag": "exit",
      "type": "trojan",
      "detour": "relay",
      "server": "e"
    },
    {
      "tag": "relay",
      "type": "ss"
    }
  ]
})"));
}

TEST(SingleProxyConfig, anEndpointStaysAnEndpointAndOutboundsComeFirst) {
    const QString raw = QStringLiteral(R"({"endpoints":[{"tag":"wg","type":"wireguard","detour":"hop"}],
        "outbounds":[{"tag":"hop","type":"vless"}]})");
    const auto json = parsed(singleProxyConfig("wg", "", 0, std::nullopt, raw));
    // The input lists endpoints first, so this proves the order is set by the export. Only an
    // ordered Json makes begin() the first member written.
    EXPECT_EQ(json.begin().key(), "outbounds");
    EXPECT_EQ(json["outbounds"][0]["tag"], "hop");
    EXPECT_EQ(json["endpoints"][0]["tag"], "wg");
    // A deep array is refused, not followed.
    const QString deep = QStringLiteral(R"({"outbounds":)") + QString(500, u'[') + QString(500, u']') + u'}';
    EXPECT_EQ(singleProxyConfig("wg", "", 0, deep), std::nullopt);
}

// A configuration of megabytes is read in linear time: an outbound of 100,000 members (about 2.5 MB) took the
// ordered object's reader a member search per member, minutes in all.
TEST(SingleProxyConfig, anOutboundOfManyMembersIsCutInLinearTime) {
    QString raw = QStringLiteral(R"({"outbounds":[{"tag":"wide","type":"vless")");
    for (int i = 0; i < 100000; ++i)
        raw += QStringLiteral(R"(,"member-%1":%1)").arg(i);
    // Repeats a name already written by the loop and closes the object, the array and the document
    // left open above.
    raw += QStringLiteral(R"(,"member-7":"later"}]})");
    const auto text = singleProxyConfig("wide", "", 0, std::nullopt, raw);
    ASSERT_TRUE(text);
    // Not read through parsed(), whose ordered object searches earlier members on each insert:
    // about 5 billion comparisons for 100,000 members.
    const auto json = readJsonDocument(text->toUtf8());
    ASSERT_TRUE(json && json->contains("outbounds"));
    const auto& outbound = (*json)["outbounds"][0];
    EXPECT_EQ(outbound.size(), 2U + 100000U);
    // A member named twice keeps its first place and takes the later value, as before.
    EXPECT_EQ(outbound["member-7"], "later");
    // tag and type come first, so member-7 sits at index 9.
    EXPECT_EQ(std::next(outbound.begin(), 2 + 7).key(), "member-7");
}

TEST(ProxyInfo, sharingNamingAndStatus) {
    kcore::OutboundInfo info;
    info.set_tag("node-7 § x");
    info.set_type("vless");
    EXPECT_TRUE(proxy_info::canShare(info));
    EXPECT_EQ(proxy_info::name(info), "node-7");
    // The display tag takes precedence over the tag, and is cut at the section mark in the same
    // way.
    info.set_tag_display("Fast § 2");
    EXPECT_EQ(proxy_info::name(info), "Fast");
    // The mixed spellings show that the type is compared without regard to case.
    for (const char* type : {"Direct", "BLOCK", "dns"}) {
        auto plain = info;
        plain.set_type(type);
        EXPECT_FALSE(proxy_info::canShare(plain)) << type;
    }
    auto hidden = info;
    hidden.set_tag("hop§hide§1");
    EXPECT_FALSE(proxy_info::canShare(hidden));
    auto group = info;
    group.set_is_group(true);
    EXPECT_FALSE(proxy_info::canShare(group));
    info.set_type("Invalid: missing key");
    EXPECT_EQ(proxy_info::statusOf(info), proxy_info::Status::failed);
    // The type still begins with "Invalid", so an explicit connecting status outranks it.
    info.set_status(kcore::CONNECTING);
    EXPECT_EQ(proxy_info::statusOf(info), proxy_info::Status::connecting);
}

TEST(ProxyInfo, theShownOutboundIsResolvedFromTheListThenTheMainGroupsThenTheInput) {
    kcore::OutboundInfo input;
    input.set_tag("p");
    // The delays 1 to 4 serve as labels telling which source the resolved outbound came from.
    input.set_url_test_delay(1);
    auto shown = std::make_shared<kcore::OutboundGroup>();
    auto* listed = shown->add_items();
    listed->set_tag("p");
    listed->set_url_test_delay(2);
    kcore::OutboundGroupList main;
    main.mutable_chain_hop()->set_tag("p");
    main.mutable_chain_hop()->set_url_test_delay(3);
    EXPECT_EQ(proxy_info::resolve(input, shown, &main).url_test_delay(), 2);
    EXPECT_EQ(proxy_info::resolve(input, nullptr, &main).url_test_delay(), 3);
    // The hop must go first, since its matching tag would otherwise be able to supply the answer
    // instead of the group item.
    main.clear_chain_hop();
    auto* item = main.add_items()->add_items();
    item->set_tag("p");
    item->set_url_test_delay(4);
    EXPECT_EQ(proxy_info::resolve(input, nullptr, &main).url_test_delay(), 4);
    EXPECT_EQ(proxy_info::resolve(input, nullptr, nullptr).url_test_delay(), 1);
    main.mutable_chain_hop()->set_tag("p");
    EXPECT_TRUE(proxy_info::showsPsiphonRegion(ChainStatus::unblocker, ChainMode::psiphon, ChainMode::warp, &main, "p"));
    // Each of the two false cases differs from the true one in a single argument: here the tag,
    // below the chain status.
    EXPECT_FALSE(proxy_info::showsPsiphonRegion(ChainStatus::unblocker, ChainMode::psiphon, ChainMode::warp, &main, "q"));
    EXPECT_FALSE(proxy_info::showsPsiphonRegion(ChainStatus::extraSecurity, ChainMode::psiphon, ChainMode::warp, &main, "p"));
}

TEST(InsecureTexts, explainKnownReasonsAndQuoteOthers) {
    EXPECT_TRUE(insecure_texts::reason("weak_cipher", false).startsWith("This proxy only scrambles"));
    EXPECT_FALSE(insecure_texts::reason("weak_cipher", true).startsWith("This"));
    // An unknown reason code falls back to a general sentence with the code in parentheses.
    EXPECT_EQ(insecure_texts::reason("legacy", false), "The core marked this proxy as not secure (legacy).");
    EXPECT_TRUE(insecure_texts::reason("no_cipher", false).contains(u"(method \"none\")"));
}

TEST(DeepSearchCandidate, onlyWhenNothingAnswersOrTheUnblockerHopOffersOne) {
    kcore::OutboundGroupList list;
    auto* group = list.add_items();
    auto* answering = group->add_items();
    answering->set_tag("a");
    answering->set_url_test_delay(240);
    auto* scanner = group->add_items();
    scanner->set_tag("warp");
    scanner->set_deep_search_available(true);
    EXPECT_FALSE(deepSearchCandidate(list, ChainStatus::off));
    // 65535 counts as no answer, so the group now has no working proxy and a scanner may be
    // offered.
    answering->set_url_test_delay(65535);
    auto* second = group->add_items();
    second->set_tag("psiphon");
    second->set_deep_search_available(true);
    ASSERT_TRUE(deepSearchCandidate(list, ChainStatus::off));
    // Both warp and psiphon offer a search; the earlier item wins.
    EXPECT_EQ(deepSearchCandidate(list, ChainStatus::off)->tag(), "warp");
    // With an answering proxy again, the group alone gives no candidate, so the result below can
    // only come from the hop.
    answering->set_url_test_delay(240);
    list.mutable_chain_hop()->set_tag("hop");
    list.mutable_chain_hop()->set_deep_search_available(true);
    ASSERT_TRUE(deepSearchCandidate(list, ChainStatus::unblocker));
    EXPECT_EQ(deepSearchCandidate(list, ChainStatus::unblocker)->tag(), "hop");
}

} // namespace
