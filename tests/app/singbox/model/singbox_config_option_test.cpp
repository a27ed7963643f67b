/*
 * Checks that the whole option set and its nested records pass through JSON unchanged, and pins
 * the details of that JSON: key order, number forms, nulls, defaults and error texts. Nearly all
 * tests start from fullSet(), change one thing and then write, read or compare. A value changed in
 * fullSet() therefore also has to be changed in the tests that spell it out.
 */
#include "singbox/model/singbox_config_option.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;

// A set with every field away from its reader default, nested records present.
SingboxConfigOption fullSet() {
    SingboxConfigOption o;
    o.region = QStringLiteral("ir");
    o.balancerStrategy = BalancerStrategy::stickySession;
    o.defaultProxy = DefaultProxy::first;
    o.useSystemTlsEngine = false;
    o.executeConfigAsIs = true;
    o.logLevel = LogLevel::trace;
    // The 456 ms are there to show that the fraction of a second survives;
    // KeysAreWrittenInDeclarationOrder expects it as ".456Z".
    o.logLevelUntil = QDateTime(QDate(2026, 5, 1), QTime(10, 20, 30, 456), Qt::UTC);
    o.logLevelAfter = LogLevel::info;
    o.resolveDestination = true;
    o.ipv6Mode = IPv6Mode::preferIPv6;
    o.remoteDnsAddress = QStringLiteral("tcp://1.1.1.1");
    o.remoteDnsDomainStrategy = DomainStrategy::ipv6Only;
    o.directDnsAddress = QStringLiteral("223.5.5.5");
    // auto_ is written as an empty word, so this field also covers reading a key that is present
    // but empty.
    o.directDnsDomainStrategy = DomainStrategy::auto_;
    o.mixedPort = 1;
    o.tproxyPort = 2;
    o.directPort = 3;
    o.redirectPort = 4;
    o.enableMixedPort = true;
    o.enableTproxyPort = true;
    o.enableDirectPort = true;
    o.enableRedirectPort = true;
    o.tunImplementation = TunImplementation::gvisor;
    o.mtu = 1400;
    o.strictRoute = true;
    o.connectionTestUrl = QStringLiteral("http://1.1.1.1");
    o.ipinfoUrl = QStringLiteral("https://ip.example");
    o.keepTop = 7;
    o.keepTopQuick = true;
    o.keepTopCountries = {QStringLiteral("de"), QStringLiteral("nl")};
    o.keepTopPinned = {QStringLiteral("a")};
    o.keepTags = {QStringLiteral("x"), QStringLiteral("y")};
    o.urlTestInterval = 10min;
    o.enableClashApi = true;
    o.clashApiPort = 9090;
    o.enableTun = true;
    o.routerMode = true;
    o.setSystemProxy = true;
    o.allowConnectionFromLan = true;
    o.lanSharingPassword = QStringLiteral("secret");
    o.lanSharingPort = 5;
    o.localProxyAuth = true;
    o.localProxyInVpn = true;
    o.enableFakeDns = true;
    o.independentDnsCache = true;
    // Each call parses a new document, so two sets from fullSet() never share the route rule
    // pointer, and comparing them has to compare the contents.
    o.routeRule = std::make_shared<const OrderedJson>(
        OrderedJson::parse(R"({"rules":[{"list_order":0,"enabled":true,"name":"n","ip_cidr":["10.0.0.0/8"]}]})"));
    // The three ranges cover the three written forms: {10, 30} becomes "10-30", {2, std::nullopt}
    // becomes "2", and the empty one becomes "".
    o.tlsTricks = {true, {10, 30}, {2, std::nullopt}, true, true, {}};
    o.chainStatus = ChainStatus::extraSecurity;
    o.extraSecurity.mode = QStringLiteral("warp_awg");
    // The masque and awg records are set here, while the unblocker below leaves them unset and
    // sets the scanner, so present and absent nested records both take part in the round trip.
    o.extraSecurity.warp = {QStringLiteral("key"), WarpEndpointSource::custom, QStringLiteral("1.2.3.4"), 2408, 1280,
                            SingboxWarpMasqueOption{.vhttp = QStringLiteral("h3")}, SingboxWarpAwgOption{.jc = 4}};
    o.extraSecurity.psiphon = {PsiphonRegion::unitedKingdom, QStringLiteral("pair")};
    o.extraSecurity.profile = {QStringLiteral("p1")};
    o.unblocker.mode = QStringLiteral("psiphon");
    o.unblocker.warp.licenseKey = QStringLiteral("k2");
    o.unblocker.warp.cleanIp = QStringLiteral("5.6.7.8");
    o.unblocker.warp.cleanPort = 500;
    o.unblocker.warp.scanner = SingboxWarpScannerOption{.searchNoise = false, .ports = {1, 2}};
    o.unblocker.warp.noise = {1, 5};
    o.unblocker.warp.noiseMode = QStringLiteral("m");
    return o;
}

TEST(SingboxConfigOption, WholeSetSurvivesARoundTrip) {
    const auto set = fullSet();
    const auto json = set.toJson();
    EXPECT_EQ(SingboxConfigOption::fromJson(json), set);
    // The second pass goes through text, which would show a value that only survives as an
    // in-memory JSON node.
    EXPECT_EQ(SingboxConfigOption::fromJson(OrderedJson::parse(json.dump())), set);
}

TEST(SingboxConfigOption, EachRecordSurvivesARoundTrip) {
    const auto set = fullSet();
    EXPECT_EQ(SingboxTlsTricks::fromJson(set.tlsTricks.toJson()), set.tlsTricks);
    EXPECT_EQ(SingboxExtraSecurityOption::fromJson(set.extraSecurity.toJson()), set.extraSecurity);
    EXPECT_EQ(SingboxUnblockerOption::fromJson(set.unblocker.toJson()), set.unblocker);
    EXPECT_EQ(SingboxExtraSecurityWarpOption::fromJson(set.extraSecurity.warp.toJson()), set.extraSecurity.warp);
    EXPECT_EQ(SingboxUnblockerWarpOption::fromJson(set.unblocker.warp.toJson()), set.unblocker.warp);
    EXPECT_EQ(SingboxPsiphonOption::fromJson(set.extraSecurity.psiphon.toJson()), set.extraSecurity.psiphon);
    EXPECT_EQ(SingboxProfileOption::fromJson(set.extraSecurity.profile.toJson()), set.extraSecurity.profile);
    // masque, awg and scanner are optionals and are dereferenced without a check, which holds only
    // as long as fullSet() fills them.
    EXPECT_EQ(SingboxWarpMasqueOption::fromJson(set.extraSecurity.warp.masque->toJson()), *set.extraSecurity.warp.masque);
    EXPECT_EQ(SingboxWarpAwgOption::fromJson(set.extraSecurity.warp.awg->toJson()), *set.extraSecurity.warp.awg);
    EXPECT_EQ(SingboxWarpScannerOption::fromJson(set.unblocker.warp.scanner->toJson()), *set.unblocker.warp.scanner);
}

TEST(SingboxConfigOption, KeysAreWrittenInDeclarationOrder) {
    const auto json = fullSet().toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    // The count comes first and must be an ASSERT, because the positions read below would lie
    // outside a shorter list. A new top-level option changes the 50 and, if it is declared before
    // url-test-interval, index 32 as well.
    ASSERT_EQ(keys.size(), 50u);
    EXPECT_EQ(keys.front(), "region");
    EXPECT_EQ(keys[6], "log-level-until");
    EXPECT_EQ(keys[32], "url-test-interval");
    EXPECT_EQ(keys.back(), "unblocker");
    // Comparing the dumped text instead of single values also pins the key order inside the nested
    // record.
    EXPECT_EQ(json["tls-tricks"].dump(), R"({"enable-fragment":true,"fragment-size":"10-30","fragment-sleep":"2",)"
                                         R"("mixed-sni-case":true,"enable-padding":true,"padding-size":""})");
    EXPECT_EQ(json["log-level-until"], "2026-05-01T10:20:30.456Z");
    // The region is written as the core's word, not as the enumerator name unitedKingdom.
    EXPECT_EQ(json["extra-security"]["psiphon"]["region"], "GB");
}

TEST(SingboxConfigOption, AutoDomainStrategyIsTheEmptyWord) {
    auto json = fullSet().toJson();
    EXPECT_EQ(json["direct-dns-domain-strategy"], "");
    // The other direction: an empty word that is present is a valid value and reads as auto_, not
    // as a missing one.
    json["remote-dns-domain-strategy"] = "";
    EXPECT_EQ(SingboxConfigOption::fromJson(json).remoteDnsDomainStrategy, DomainStrategy::auto_);
}

TEST(SingboxConfigOption, IntervalIsWholeSecondsTruncated) {
    struct Case {
        std::chrono::microseconds interval;
        qint64 written;
    };
    // The fraction is cut, not rounded: 90500 ms is 90.5 s and gives 90, and 999 ms gives 0. Such
    // an interval does not come back equal from a round trip, which is why fullSet() uses whole
    // minutes.
    for (const auto& [interval, written] : {Case{10min, 600}, Case{90500ms, 90}, Case{999ms, 0}}) {
        auto set = fullSet();
        set.urlTestInterval = interval;
        EXPECT_EQ(set.toJson()["url-test-interval"], written);
    }
    auto json = fullSet().toJson();
    // The reader also accepts a fractional number and cuts it the same way, so 600.9 becomes 600
    // s.
    json["url-test-interval"] = 600.9;
    EXPECT_EQ(SingboxConfigOption::fromJson(json).urlTestInterval, 600s);
}

TEST(SingboxConfigOption, AbsentValuesAreWrittenAsNull) {
    SingboxConfigOption set = fullSet();
    // Only optional fields are reset, three at the top level and four in nested records, to see
    // that both levels write null.
    set.logLevelAfter.reset();
    set.logLevelUntil.reset();
    set.ipinfoUrl.reset();
    set.extraSecurity.profile.id.reset();
    set.unblocker.warp.scanner.reset();
    set.unblocker.warp.masque.reset();
    set.unblocker.warp.awg.reset();
    const auto json = set.toJson();
    for (const auto* key : {"log-level-after", "log-level-until", "ipinfo-url"}) {
        // The presence check keeps a null apart from a key that was left out, and it has to stop
        // the test because a const object cannot be indexed by a missing key.
        ASSERT_TRUE(json.contains(key)) << key;
        EXPECT_TRUE(json[key].is_null()) << key;
    }
    EXPECT_TRUE(json["extra-security"]["profile"]["id"].is_null());
    for (const auto* key : {"scanner", "masque", "awg"}) {
        ASSERT_TRUE(json["unblocker"]["warp"].contains(key)) << key;
        EXPECT_TRUE(json["unblocker"]["warp"][key].is_null()) << key;
    }
    // Reading null gives an empty optional again, so writing null loses nothing.
    EXPECT_EQ(SingboxConfigOption::fromJson(json), set);
}

TEST(SingboxConfigOption, AbsentOptionalKeysReadAsTheirDefaults) {
    auto json = fullSet().toJson();
    // Here the keys are gone altogether, unlike the nulls of the test before.
    for (const auto* key : {"default-proxy", "use-system-tls-engine", "keep-top", "router-mode", "keep-top-quick",
                            "keep-tags", "ipinfo-url", "log-level-after"})
        json.erase(key);
    const auto set = SingboxConfigOption::fromJson(json);
    // fullSet() holds first, false and 7 for the first three of these fields, so balance, true and
    // -1 can only come from the reader's defaults.
    EXPECT_EQ(set.defaultProxy, DefaultProxy::balance);
    EXPECT_TRUE(set.useSystemTlsEngine);
    EXPECT_EQ(set.keepTop, -1);
    EXPECT_FALSE(set.routerMode);
    EXPECT_FALSE(set.keepTopQuick);
    EXPECT_TRUE(set.keepTags.isEmpty());
    EXPECT_FALSE(set.ipinfoUrl);
    EXPECT_FALSE(set.logLevelAfter);
}

TEST(SingboxConfigOption, WarpRecordsDifferInWhatTheyRequire) {
    // This input has the licence key and the noise fields but no endpoint source, clean address or
    // clean port.
    const auto warp = OrderedJson::parse(R"({"license-key":"k","noise":"","noise-size":"","noise-delay":"",)"
                                         R"("noise-mode":""})");
    const auto extra = SingboxExtraSecurityWarpOption::fromJson(warp);
    EXPECT_EQ(extra.endpoint, WarpEndpointSource::profile);
    EXPECT_EQ(extra.cleanIp, QString());
    EXPECT_EQ(extra.cleanPort, 0);
    // The extra security reader fills those gaps with profile, an empty address and port 0; the
    // unblocker reader takes the same input for incomplete and throws.
    EXPECT_THROW(SingboxUnblockerWarpOption::fromJson(warp), OptionJsonError);
}

TEST(SingboxConfigOption, EmptyMasqueIsTheDefaultAndOrNullDropsIt) {
    const auto masque = SingboxWarpMasqueOption::fromJson(OrderedJson::object());
    EXPECT_EQ(masque, SingboxWarpMasqueOption{});
    // orNull() gives nothing for a record equal to its default and gives the record as soon as one
    // field, here vhttp, differs.
    EXPECT_FALSE(masque.orNull());
    EXPECT_TRUE(SingboxWarpMasqueOption{.vhttp = QStringLiteral("h2")}.orNull());
    EXPECT_FALSE(SingboxWarpAwgOption{}.orNull());
    EXPECT_FALSE(SingboxWarpScannerOption{}.orNull());
}

struct BadCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits and underscores only.
    const char* name;
    // Breaks one thing in an otherwise valid document, so the error can have no other cause.
    std::function<void(OrderedJson&)> change;
    const char* message; // exact text, or nullptr when any reading error will do
};

class SingboxConfigOptionBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(SingboxConfigOptionBadInput, FailsToRead) {
    auto json = fullSet().toJson();
    GetParam().change(json);
    try {
        SingboxConfigOption::fromJson(json);
        // FAIL() records the failure and returns; it does not throw, so the handler below sees
        // only what the reader threw.
        FAIL() << "read although the input is bad";
    } catch (const std::exception& e) {
        if (GetParam().message) {
            EXPECT_STREQ(e.what(), GetParam().message);
        }
    }
}

// Optional does not mean lenient: a missing default-proxy reads as balance, but an unknown word
// for it is an error. The word "auto" is refused for a domain strategy because auto_ is written as
// the empty word, which is also why that list of supported values starts with a bare comma.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingboxConfigOptionBadInput,
    ::testing::Values(
        BadCase{"UnknownOptionalWord", [](OrderedJson& j) { j["default-proxy"] = "fastest"; },
                "`fastest` is not one of the supported values: lowest, balance, first"},
        BadCase{"MissingRequiredWord", [](OrderedJson& j) { j.erase("balancer-strategy"); },
                "A value must be provided. Supported values: round-robin, consistent-hashing, sticky-sessions"},
        BadCase{"NullRequiredWord", [](OrderedJson& j) { j["ipv6-mode"] = nullptr; },
                "A value must be provided. Supported values: ipv4_only, prefer_ipv4, prefer_ipv6"},
        BadCase{"UnknownDomainStrategy", [](OrderedJson& j) { j["direct-dns-domain-strategy"] = "auto"; },
                "`auto` is not one of the supported values: , prefer_ipv6, prefer_ipv4, ipv4_only, ipv6_only"},
        BadCase{"NoExtraSecurity", [](OrderedJson& j) { j.erase("extra-security"); }, nullptr},
        BadCase{"NoUnblocker", [](OrderedJson& j) { j.erase("unblocker"); }, nullptr},
        BadCase{"NoTlsTricks", [](OrderedJson& j) { j.erase("tls-tricks"); }, nullptr},
        BadCase{"NoRouteRule", [](OrderedJson& j) { j.erase("route-rule"); }, nullptr},
        BadCase{"PortAsText", [](OrderedJson& j) { j["mixed-port"] = "1"; }, nullptr},
        BadCase{"BadRange", [](OrderedJson& j) { j["tls-tricks"]["fragment-size"] = "1-2-3"; },
                "Invalid range: 1-2-3"},
        BadCase{"BadInstant", [](OrderedJson& j) { j["log-level-until"] = "yesterday"; }, nullptr},
        BadCase{"ListOfNumbers", [](OrderedJson& j) { j["keep-tags"] = OrderedJson::array({1}); }, nullptr}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SingboxConfigOption, EqualityLooksIntoTheRouteRuleWhateverItsOrder) {
    auto a = fullSet();
    auto b = fullSet();
    // The same rule with its keys in reverse order, so the JSON has to be compared without regard
    // to key order although the writer keeps that order.
    b.routeRule = std::make_shared<const OrderedJson>(
        OrderedJson::parse(R"({"rules":[{"ip_cidr":["10.0.0.0/8"],"name":"n","enabled":true,"list_order":0}]})"));
    EXPECT_EQ(a, b);
    b.routeRule = std::make_shared<const OrderedJson>(OrderedJson::parse(R"({"rules":[]})"));
    EXPECT_NE(a, b);
    b = fullSet();
    // The order of a list does count: {y, x} is not {x, y}.
    b.keepTags = {QStringLiteral("y"), QStringLiteral("x")};
    EXPECT_NE(a, b);
}

TEST(SingboxConfigOption, TextFormMasksSecrets) {
    const QString text = fullSet().toString();
    // Enum values appear as their core words, so the enumerator stickySession shows as
    // sticky-sessions.
    EXPECT_TRUE(text.startsWith(QStringLiteral("SingboxConfigOption(region: ir, balancerStrategy: sticky-sessions")));
    // "secret" is the LAN sharing password and "k2" the unblocker's licence key, so nested records
    // are covered too. No other value in fullSet() may contain either word, or these checks would
    // fail for the wrong reason.
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    EXPECT_FALSE(text.contains(QStringLiteral("k2")));
}

} // namespace
