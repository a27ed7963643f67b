// What the stand-in core tells the home screen: exit addresses of tested outbounds, the group's own first test
// and the chained hop of the settings.
#include "core_engine.h"
#include "exit_info.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(StandinExitInfo, isStableTakesTheTagsFlagAndUsesDocumentationAddresses) {
    const auto berlin = standin::exitInfoOf("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Berlin");
    EXPECT_EQ(berlin.country_code(), "DE");
    EXPECT_TRUE(berlin.ip().starts_with("203.0.113.") || berlin.ip().starts_with("198.51.100.")) << berlin.ip();
    EXPECT_FALSE(berlin.from_cache());
    EXPECT_FALSE(berlin.org().empty());
    EXPECT_EQ(standin::exitInfoOf("plain").SerializeAsString(), standin::exitInfoOf("plain").SerializeAsString());
    EXPECT_EQ(standin::exitInfoOf("plain").country_code().size(), 2u);
}

TEST(StandinExitInfo, theChainHopFollowsTheSettings) {
    // An absent key, an explicit "off" and text that is not JSON all give an empty result instead
    // of an error.
    EXPECT_FALSE(standin::chainHopOf("{}"));
    EXPECT_FALSE(standin::chainHopOf(R"({"chain-status":"off"})"));
    EXPECT_FALSE(standin::chainHopOf("not json"));
    const auto hop = standin::chainHopOf(R"({"chain-status":"extra_security"})");
    // This must be an ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(hop);
    EXPECT_EQ(hop->status(), kcore::READY);
    EXPECT_GT(hop->url_test_delay(), 0);
    EXPECT_LT(hop->url_test_delay(), 65000);
    EXPECT_TRUE(hop->has_ipinfo());
    EXPECT_EQ(standin::chainHopOf(R"({"chain-status":"unblocker"})")->tag_display(), "Psiphon");
}

TEST(StandinExitInfo, theEngineTestsItsGroupAfterStartingAndReportsExits) {
    standin::CoreEngine engine({}, false);
    kcore::StartRequest request;
    // The second server sits in the reserved .invalid domain, so its test is expected to end in
    // the failed delay.
    request.set_config_content(R"({"outbounds":[{"type":"vless","tag":"Berlin","server":"berlin.example","server_port":443},
        {"type":"trojan","tag":"Dead","server":"dead.invalid","server_port":443}]})");
    request.set_config_name("home");
    ASSERT_EQ(engine.start(request).message_type(), kcore::EMPTY);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    kcore::OutboundGroupList groups;
    while (std::chrono::steady_clock::now() < deadline) {
        groups = engine.groups(true);
        if (groups.items_size() > 0 && groups.items(0).items_size() > 1 && groups.items(0).items(1).url_test_delay() > 0)
            break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GT(groups.items_size(), 0);
    // This reference and the one to the dead row point into the snapshot, so groups must not be
    // assigned again while they are in use.
    const auto& berlin = groups.items(0).items(1);
    EXPECT_GT(berlin.url_test_delay(), 0);
    EXPECT_TRUE(berlin.has_ipinfo());
    const auto& dead = groups.items(0).items(2);
    EXPECT_EQ(dead.url_test_delay(), standin::CoreEngine::kFailedDelay);
    EXPECT_FALSE(dead.has_ipinfo());
    EXPECT_FALSE(groups.has_chain_hop());
    engine.changeSettings(R"({"chain-status":"unblocker"})");
    // A fresh snapshot is needed, as the earlier one was taken before the settings changed; the
    // engine is not restarted in between.
    EXPECT_TRUE(engine.groups(true).has_chain_hop());
    engine.close();
}

} // namespace
