// Which proxies the stand-in keeps awake for each keep-top option, and how it reads them from the settings.
#include "keep_top.h"

#include <gtest/gtest.h>

namespace {

using standin::KeepCandidate;
using standin::KeepOptions;
using Tags = std::set<std::string>;

// a and b answer fast, c slower, d fails, e is untested; a and c leave in DE.
const std::vector<KeepCandidate> kProxies{
    {"a", 50, "DE"}, {"b", 60, "FR"}, {"c", 300, "DE"}, {"d", 65535, "DE"}, {"e", 0, "US"}};

// Designated initializers that leave fields out make g++ 12 warn.
KeepOptions keep(int keepTop, Tags countries = {}, Tags pinned = {}, Tags tags = {}) {
    // Assigning to a default-built object lets a case name just the options it cares about; the
    // sets it leaves out stay empty.
    KeepOptions options;
    options.keepTop = keepTop;
    options.countries = std::move(countries);
    options.pinned = std::move(pinned);
    options.tags = std::move(tags);
    return options;
}

TEST(StandinKeepTop, KeepsWhatTheOptionsAsk) {
    struct Case {
        const char* name;
        KeepOptions options;
        Tags awake;
    };
    // The delays are 50, 60, 300, 65535 and 0. Sorting them as plain numbers would put e first,
    // but keep(2) expects a and b: 0 means untested and 65535 means failed, so neither counts as
    // fast. Plain -1 keeps even those two, yet -1 with DE drops d, because a region filter admits
    // answering proxies only. A pinned e comes on top of the count, and a picked d replaces the
    // ranking, so a is gone while the pin stays.
    const Case cases[] = {
        {"the two fastest", keep(2), {"a", "b", "lowest"}},
        {"as many as there are: all", keep(5), {"a", "b", "c", "d", "e", "lowest"}},
        {"all", keep(-1), {"a", "b", "c", "d", "e", "lowest"}},
        {"the answering ones", keep(-2), {"a", "b", "c", "lowest"}},
        {"the answering ones of a region", keep(-1, {"DE"}), {"a", "c", "lowest"}},
        {"the fastest of a region", keep(1, {"DE"}), {"a", "lowest"}},
        {"pinned ones too", keep(1, {}, {"e"}), {"a", "e", "lowest"}},
        {"hand-picked tags win", keep(1, {}, {"e"}, {"d"}), {"d", "e", "lowest"}},
    };
    // The tag passed as in use is "lowest", which is why it stands in each expected set without
    // being a candidate.
    for (const auto& c : cases)
        EXPECT_EQ(standin::awakeTags(c.options, kProxies, "lowest"), c.awake) << c.name;
    // By delay c is third, so keep(1) alone would leave it asleep; being in use is what saves it.
    EXPECT_TRUE(standin::awakeTags(keep(1), kProxies, "c").contains("c")) << "the one in use stays awake";
}

TEST(StandinKeepTop, ReadsTheSettingsAndKnowsWhenItMustPick) {
    // The lower-case "de" must come out as "DE" to match the candidates' country codes, and the
    // unknown key "x" is ignored.
    const auto options = KeepOptions::fromSettings(
        R"({"keep-top":3,"keep-top-countries":["de","FR"],"keep-top-pinned":["p"],"keep-tags":[],"x":1})");
    EXPECT_EQ(options.keepTop, 3);
    EXPECT_EQ(options.countries, (Tags{"DE", "FR"}));
    EXPECT_EQ(options.pinned, Tags{"p"});
    EXPECT_TRUE(options.tags.empty());
    EXPECT_TRUE(options.picks(5));
    // Unreadable settings fall back to -1, which keeps all proxies awake.
    EXPECT_EQ(KeepOptions::fromSettings("not json").keepTop, -1);
    EXPECT_FALSE(KeepOptions::fromSettings(R"({"keep-top":5})").picks(5)) << "keeping all needs no choice";
    EXPECT_FALSE(KeepOptions::fromSettings(R"({"keep-top":2,"keep-tags":["a"]})").picks(5)) << "the user chose";
    // -2 has to pick even without a count, because which proxies answer must be found out first.
    EXPECT_TRUE(KeepOptions::fromSettings(R"({"keep-top":-2})").picks(5));
}

} // namespace
