// The stand-in's own answer for the client's free-profile list: a readable document whose links are demo profiles.
#include "config_outbounds.h"
#include "free_profiles_sample.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(StandinFreeProfilesSample, theListAndEveryLinkInItAreServedAndNothingElse) {
    // The list is looked up by address through the same function that serves the profile links
    // below, so one table of samples answers both.
    const auto body = standin::sampleBodyFor(standin::kFreeProfilesAddress);
    ASSERT_TRUE(body);
    const auto document = nlohmann::ordered_json::parse(*body);
    const auto& profiles = document.at("profiles");
    ASSERT_EQ(profiles.size(), 4u);
    int forEveryRegion = 0;
    for (const auto& profile : profiles) {
        for (const char* key : {"title", "consent"}) {
            EXPECT_TRUE(profile.at(key).at("en").is_string());
            EXPECT_TRUE(profile.at(key).at("fa").is_string());
        }
        EXPECT_TRUE(profile.at("tags").at("en").is_array());
        EXPECT_TRUE(profile.at("tags").at("fa").is_array());
        // An empty region adds 1 to the tally and a filled one adds 0, so with four profiles the
        // final 1 means that the other three are bound to a region.
        forEveryRegion += profile.at("region").empty() ? 1 : 0;
        const auto config = standin::sampleBodyFor(profile.at("sublink").get<std::string>());
        ASSERT_TRUE(config) << profile.at("sublink");
        // A served body must also parse and yield at least one proxy outbound, since a profile
        // with no proxy would be of no use as a demo.
        const auto parsed = standin::parseConfigJson(*config);
        ASSERT_TRUE(parsed);
        const auto proxies = standin::proxyOutbounds(*parsed);
        ASSERT_TRUE(proxies);
        EXPECT_FALSE(proxies->empty());
    }
    EXPECT_EQ(forEveryRegion, 1);
    // Unknown addresses give an empty optional, not some default sample.
    EXPECT_FALSE(
        standin::sampleBodyFor("https://raw.githubusercontent.com/quillmarsh/quillmarsh/main/free/other.json"));
    EXPECT_FALSE(standin::sampleBodyFor("http://127.0.0.1:1/free-profiles.json"));
}

} // namespace
