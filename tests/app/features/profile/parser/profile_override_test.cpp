#include "features/profile/data/profile_parser.h"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::ordered_json;

QString overrideOf(json headers, std::optional<UserOverride> user = {}) {
    return ProfileParser::profileOverride(std::optional<PopulatedHeaders>(std::move(headers)), user);
}

TEST(ProfileOverrideTest, Defaults) {
    EXPECT_EQ(ProfileParser::profileOverride(std::nullopt, std::nullopt), u"{\"keep-top\":5,\"keep-top-quick\":true}");
    EXPECT_EQ(ProfileParser::overrideKeys().size(), 13);
}

TEST(ProfileOverrideTest, HeadersAndUserChoices) {
    struct Case {
        const char* label;
        json headers;
        std::optional<UserOverride> user;
        const char* expected;
    };
    UserOverride fragment;
    fragment.enableFragment = true;
    UserOverride psiphon;
    psiphon.extraSecurity = QStringLiteral("psiphon");
    UserOverride keep;
    keep.keepTop = 7;
    keep.keepTopQuick = false;
    keep.keepTopCountries = QStringList{QStringLiteral("de")};
    keep.keepTopPinned = QStringList{};
    keep.keepTags = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    const std::vector<Case> cases{
        {"tlshello fragment", json{{"fragment", "tlshello,10-20,5-10"}}, std::nullopt,
         R"({"tls-tricks":{"enable-fragment":true,"fragment-size":"10-20","fragment-sleep":"5-10"},"keep-top":5,"keep-top-quick":true})"},
        {"two parts are not enough", json{{"fragment", "10-20,5-10"}}, std::nullopt,
         R"({"keep-top":5,"keep-top-quick":true})"},
        {"three parts without tlshello", json{{"fragment", "10-20,5-10,x"}}, std::nullopt,
         R"({"tls-tricks":{"enable-fragment":true,"fragment-size":"10-20","fragment-sleep":"5-10"},"keep-top":5,"keep-top-quick":true})"},
        {"unreadable range", json{{"fragment", "tlshello,a-b,1"}}, std::nullopt, R"({"keep-top":5,"keep-top-quick":true})"},
        {"user fragment wins", json{{"fragment", "tlshello,10-20,5-10"}}, fragment,
         R"({"tls-tricks":{"enable-fragment":true},"keep-top":5,"keep-top-quick":true})"},
        {"keep-top 0", json{{"keep-top", "0"}}, std::nullopt, R"({"keep-top":5,"keep-top-quick":true})"},
        {"keep-top -2", json{{"keep-top", "-2"}}, std::nullopt, R"({"keep-top":5,"keep-top-quick":true})"},
        {"keep-top -1", json{{"keep-top", "-1"}}, std::nullopt, R"({"keep-top":-1,"keep-top-quick":true})"},
        {"keep-top 12", json{{"keep-top", " 12 "}}, std::nullopt, R"({"keep-top":12,"keep-top-quick":true})"},
        {"extra security header", json{{"extra-security", "warp"}}, std::nullopt,
         R"({"chain-status":"extra_security","extra-security":{"mode":"warp_auto"},"keep-top":5,"keep-top-quick":true})"},
        {"user extra security wins", json{{"extra-security", "warp"}}, psiphon,
         R"({"chain-status":"extra_security","extra-security":{"mode":"psiphon"},"keep-top":5,"keep-top-quick":true})"},
        {"profile mode never chosen", json{{"extra-security", "profile"}}, std::nullopt,
         R"({"keep-top":5,"keep-top-quick":true})"},
        {"only override keys pass",
         json{{"profile-title", "T"}, {"ipinfo-url", "https://ip.example"}, {"keep-top-quick", "false"}, {"ipv6-mode", ""}},
         std::nullopt, R"({"ipinfo-url":"https://ip.example","keep-top":5,"keep-top-quick":true})"},
        {"user keep choices", json::object(), keep,
         R"({"keep-top":7,"keep-top-countries":["de"],"keep-tags":["a","b"]})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overrideOf(c.headers, c.user), QString::fromUtf8(c.expected)) << c.label;
}

TEST(ProfileOverrideTest, ProfileEntityAndCompanionGiveTheSameText) {
    RemoteProfileEntity remote;
    remote.populatedHeaders = json{{"keep-top", "9"}};
    UserOverride user;
    user.enableFragment = true;
    remote.userOverride = user;
    const ProfileEntity profile(remote);
    EXPECT_EQ(profile.profileOverride(),
              u"{\"tls-tricks\":{\"enable-fragment\":true},\"keep-top\":9,\"keep-top-quick\":true}");

    ProfileEntriesCompanion companion;
    companion.populatedHeaders = std::optional(QStringLiteral("{\"keep-top\":\"9\"}"));
    companion.userOverride = std::optional(UserOverride::toStr(user));
    EXPECT_EQ(ProfileParser::profileOverrideHelper(companion), profile.profileOverride());
}

TEST(ProfileOverrideTest, Applying) {
    json options{{"tls-tricks", {{"enable-fragment", false}, {"fragment-size", "1-2"}}}, {"list", json::array({1, 2})}};
    ProfileParser::applyProfileOverride(options, QStringLiteral(R"({"tls-tricks":{"enable-fragment":true},"list":[3]})"));
    EXPECT_EQ(options, (json{{"tls-tricks", {{"enable-fragment", true}, {"fragment-size", "1-2"}}}, {"list", json::array({3})}}));
    const json before = options;
    ProfileParser::applyProfileOverride(options, QString());
    EXPECT_EQ(options, before);
    EXPECT_THROW(ProfileParser::applyProfileOverride(options, QStringLiteral("[{}]")), std::exception);
    EXPECT_THROW(ProfileParser::applyProfileOverride(options, QStringLiteral("{broken")), std::exception);
}

} // namespace
