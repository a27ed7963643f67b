// The demo profile of the stand-in core: every row state of the proxy views, from one deterministic text.
#include "config_outbounds.h"
#include "core_engine.h"
#include "demo_profile.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(StandinDemoProfile, servesEveryRowStateOfTheProxyViews) {
    standin::CoreEngine engine({}, false);
    kcore::StartRequest request;
    request.set_config_content(standin::demoProfile(120));
    request.set_config_name("demo");
    ASSERT_EQ(engine.start(request).message_type(), kcore::EMPTY);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    kcore::OutboundGroupList groups;
    while (std::chrono::steady_clock::now() < deadline) {
        groups = engine.groups(false);
        // Row 0 is the "lowest" entry, so row 1 is the first proxy; its positive delay shows that
        // testing has begun. On timeout the loop just ends, and the checks below judge the last
        // snapshot.
        if (groups.items_size() > 0 && groups.items(0).items_size() > 1 && groups.items(0).items(1).url_test_delay() > 0)
            break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GT(groups.items_size(), 0);
    const auto& select = groups.items(0);
    EXPECT_EQ(select.items_size(), 1 + 120 + 2) << "lowest, the proxies, the relay exit and the endpoint";
    std::map<std::string, int> seen;
    for (const auto& item : select.items()) {
        if (item.resting())
            ++seen["resting"];
        if (item.status() != kcore::READY)
            ++seen[kcore::Status_Name(item.status())];
        if (item.url_test_delay() >= 65000)
            ++seen["pingFailed"];
        if (!item.insecure_reason().empty())
            ++seen[item.insecure_reason()];
        if (item.deep_search_available())
            ++seen["deepSearch"];
        if (!item.detour().empty())
            ++seen["detour"];
        if (!item.error().empty())
            ++seen["error"];
    }
    // Indexing the map with a state that was not tallied inserts 0, so a missing state fails here
    // under its own name.
    for (const char* state : {"resting", "CONNECTING", "REGISTERING", "SEARCHING", "RECONNECTING", "FAILED",
                              "pingFailed", "plaintext", "no_cipher", "weak_cipher", "tls_insecure", "deepSearch",
                              "detour", "error"})
        EXPECT_GT(seen[state], 0) << state;
    EXPECT_LT(seen["resting"] + seen["FAILED"] + seen["pingFailed"], 30) << "most rows answer";
    engine.close();
}

TEST(StandinDemoProfile, scalesToTheBenchmarksFiftyThousand) {
    const auto config = standin::parseConfigJson(standin::demoProfile(50'000));
    ASSERT_TRUE(config);
    const auto proxies = standin::proxyOutbounds(*config);
    ASSERT_TRUE(proxies);
    // The two extra are the relay exit and the endpoint; the "lowest" row of the group is not
    // counted here.
    EXPECT_EQ(proxies->size(), 50'002u);
    EXPECT_EQ(standin::demoProfile(7), standin::demoProfile(7));
}

} // namespace
