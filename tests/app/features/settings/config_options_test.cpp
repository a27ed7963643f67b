/*
 * Checks how stored settings text turns into typed options and back again. A table of cases seeds
 * an in-memory store, reads one provider through a fresh container and compares the result,
 * covering defaults, unknown words and values out of range. The remaining tests go the other way:
 * they write through a provider's notifier, then look at the raw store to see which form was saved
 * or that nothing was. The last two pin the export map, whose entries are addressed by position
 * and move values in their stored form.
 */
#include "features/settings/data/config_options.h"
#include "options_test_support.h"
#include "stored_text.h"

#include <functional>

namespace {

using testsupport::storedText;

using optionstest::OptionsFixture;
using platform::ProviderContainer;

// One row of the read table: the store's content before the container exists, and the check to run
// afterwards. Keys left out of stored count as never set, so an empty map tests the default.
struct ReadCase {
    const char* name;
    QMap<QString, StoredValue> stored;
    // Hides the option's value type, so that rows for enums, ranges, strings and durations fit in
    // one table.
    std::function<bool(ProviderContainer&)> holds;
};

// Builds the check for a row. The provider is captured by reference and must outlive the table,
// which holds for the static members of ConfigOptions passed here; the expected value is copied
// into the closure.
template <typename P, typename V> std::function<bool(ProviderContainer&)> reads(const P& provider, V expected) {
    return [&provider, expected](ProviderContainer& c) { return c.read(provider) == expected; };
}

class ConfigOptionsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ConfigOptionsRead, StoredValueReadsAsTheTableSays) {
    OptionsFixture f(GetParam().stored);
    EXPECT_TRUE(GetParam().holds(*f.container));
}

using C = ConfigOptions;

// Unusable text falls back per option: "profile" gives warp for extra security but psiphon for the
// unblocker, and port 70000, above 65535, reads as 12334. An empty string is not treated alike
// everywhere: the fragment size returns to 10-30, while the noise becomes a range without bounds.
// Intervals are stored in whole seconds, so 30 reads as 30,000,000 microseconds. The final lambda
// makes the row's name the test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigOptionsRead,
    ::testing::Values(
        ReadCase{
            "RouterModeReadsAsTun", {{"service-mode", storedText("router")}}, reads(C::serviceMode, ServiceMode::tun)},
        ReadCase{"SystemProxyKept",
                 {{"service-mode", storedText("system-proxy")}},
                 reads(C::serviceMode, ServiceMode::systemProxy)},
        ReadCase{"ServiceModeDefault", {}, reads(C::serviceMode, ServiceMode::tun)},
        ReadCase{"BadLogLevelIsWarn", {{"log-level", storedText("verbose")}}, reads(C::logLevel, LogLevel::warn)},
        ReadCase{"LogLevelByName", {{"log-level", storedText("panic")}}, reads(C::logLevel, LogLevel::panic)},
        ReadCase{"ExtraSecurityProfileModeIsWarp",
                 {{"extra-security-mode", storedText("profile")}},
                 reads(C::extraSecurityMode, ChainMode::warp)},
        ReadCase{"UnblockerProfileModeIsPsiphon",
                 {{"unblocker-mode", storedText("profile")}},
                 reads(C::unblockerMode, ChainMode::psiphon)},
        ReadCase{"EmptyFragmentSizeIsDefault",
                 {{"tls-fragment-size", storedText("")}},
                 reads(C::tlsFragmentSize, OptionalRange{10, 30})},
        ReadCase{"EmptyNoiseIsEmptyRange",
                 {{"unblocker-warp-noise", storedText("")}},
                 reads(C::unblockerWarpNoise, OptionalRange{})},
        ReadCase{"MasqueNotJson",
                 {{"unblocker-warp-masque", storedText("{nope")}},
                 reads(C::unblockerWarpMasque, SingboxWarpMasqueOption{})},
        ReadCase{"MasqueArray",
                 {{"unblocker-warp-masque", storedText("[1]")}},
                 reads(C::unblockerWarpMasque, SingboxWarpMasqueOption{})},
        ReadCase{"MasqueEmpty",
                 {{"unblocker-warp-masque", storedText("")}},
                 reads(C::unblockerWarpMasque, SingboxWarpMasqueOption{})},
        ReadCase{"MasqueStored",
                 {{"unblocker-warp-masque", storedText(R"({"vhttp":"h3"})")}},
                 reads(C::unblockerWarpMasque, SingboxWarpMasqueOption{.vhttp = QStringLiteral("h3")})},
        ReadCase{"BlankRemoteDnsIsDefault",
                 {{"remote-dns-address", storedText("   ")}},
                 reads(C::remoteDnsAddress, QStringLiteral("tcp://8.8.8.8"))},
        ReadCase{"WarpPortAbsentIsZero", {}, reads(C::unblockerWarpPort, qint64{0})},
        ReadCase{"PortOutOfRangeIsDefault",
                 {{"mixed-port", StoredValue(qint64{70000})}},
                 reads(C::mixedPort, qint64{12334})},
        ReadCase{"DomainStrategyEmptyKeyIsAuto",
                 {{"direct-dns-domain-strategy", storedText("")}},
                 reads(C::directDnsDomainStrategy, DomainStrategy::auto_)},
        ReadCase{"Ipv6UnknownIsOff", {{"ipv6-mode", storedText("on")}}, reads(C::ipv6Mode, IPv6Mode::ipv4Only)},
        ReadCase{"IntervalInSeconds",
                 {{"url-test-interval", StoredValue(qint64{30})}},
                 reads(C::urlTestInterval, std::chrono::microseconds(std::chrono::seconds(30)))},
        ReadCase{"EndpointUnknownIsScan",
                 {{"unblocker-warp-endpoint", storedText("nowhere")}},
                 reads(C::unblockerWarpEndpoint, WarpEndpointSource::scan)},
        ReadCase{"ProfileIdAbsentIsNone", {}, reads(C::extraSecurityProfileId, std::optional<QString>())},
        ReadCase{"DirectDnsInChina",
                 {{"region", storedText("cn")}},
                 reads(C::directDnsAddress, QStringLiteral("223.5.5.5"))},
        ReadCase{"DirectDnsElsewhere",
                 {{"region", storedText("ir")}},
                 reads(C::directDnsAddress, QStringLiteral("1.1.1.1"))}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Calls the parser directly because the release is an argument here, which lets one build check
// both outcomes for the same stored word.
TEST(ConfigOptions, StoreCopyReadsSystemProxyAsTun) {
    EXPECT_EQ(readServiceMode(QStringLiteral("system-proxy"), Release::appStore), ServiceMode::tun);
    EXPECT_EQ(readServiceMode(QStringLiteral("system-proxy"), Release::general), ServiceMode::systemProxy);
}

// A refused write is silent: its task still has to finish normally, since run expects completion,
// and only the missing key shows the refusal. The values 0 and 65536 sit just outside the port
// range 1 to 65535. The warp port reads as 0 when absent, yet 0 cannot be written.
TEST(ConfigOptions, ChecksRefuseBadWrites) {
    struct Case {
        std::function<QCoro::Task<void>(ProviderContainer&)> write;
        const char* key;
    };
    const Case cases[] = {
        {[](ProviderContainer& c) { return c.notifier(C::mixedPort).update(0); }, "mixed-port"},
        {[](ProviderContainer& c) { return c.notifier(C::mixedPort).update(65536); }, "mixed-port"},
        {[](ProviderContainer& c) { return c.notifier(C::unblockerWarpPort).update(0); }, "unblocker-warp-port"},
        {[](ProviderContainer& c) { return c.notifier(C::remoteDnsAddress).update(QStringLiteral("  ")); },
         "remote-dns-address"},
        {[](ProviderContainer& c) { return c.notifier(C::connectionTestUrl).update(QStringLiteral("mailto:a@b.c")); },
         "connection-test-url"},
    };
    // A new fixture for each case keeps a key saved by one write from being blamed on the next;
    // mixed-port appears twice.
    for (const auto& c : cases) {
        OptionsFixture f;
        OptionsFixture::run(c.write(*f.container));
        EXPECT_FALSE(f.store->get(QString::fromLatin1(c.key))) << c.key;
    }
    // The counterpart with a valid port: it must reach both the provider and the store, otherwise
    // the refusals above could pass merely because no write ever arrives.
    OptionsFixture f;
    OptionsFixture::run(f.container->notifier(C::mixedPort).update(2080));
    EXPECT_EQ(f.container->read(C::mixedPort), 2080);
    EXPECT_EQ(f.store->getAs<qint64>(QStringLiteral("mixed-port")), 2080);
}

// Pins the saved spelling, which existing stores depend on. The tun mode is saved as "vpn",
// automatic strategy as an empty string, and a range with only a lower bound as that number alone.
// An interval of 90,500 ms is saved as 90, the half second being dropped.
TEST(ConfigOptions, StoredFormsMatchTheTable) {
    OptionsFixture f;
    auto& c = *f.container;
    OptionsFixture::run(c.notifier(C::serviceMode).update(ServiceMode::tun));
    OptionsFixture::run(c.notifier(C::remoteDnsDomainStrategy).update(DomainStrategy::auto_));
    OptionsFixture::run(c.notifier(C::urlTestInterval).update(std::chrono::milliseconds(90500)));
    OptionsFixture::run(c.notifier(C::tlsFragmentSize).update(OptionalRange{5, std::nullopt}));
    OptionsFixture::run(c.notifier(C::unblockerWarpAwg).update(SingboxWarpAwgOption{.jc = 3}));
    OptionsFixture::run(c.notifier(C::lanSharingPassword).update(QStringLiteral("pw")));
    EXPECT_EQ(f.store->getAs<QString>(QStringLiteral("service-mode")), QStringLiteral("vpn"));
    EXPECT_EQ(f.store->getAs<QString>(QStringLiteral("remote-dns-domain-strategy")), QString());
    EXPECT_EQ(f.store->getAs<qint64>(QStringLiteral("url-test-interval")), 90);
    EXPECT_EQ(f.store->getAs<QString>(QStringLiteral("tls-fragment-size")), QStringLiteral("5"));
    // Only the start is compared, because further fields follow jc in the saved JSON.
    EXPECT_TRUE(f.store->getAs<QString>(QStringLiteral("unblocker-warp-awg"))->startsWith(QStringLiteral("{\"jc\":3,")));
    EXPECT_EQ(f.store->getAs<QString>(QStringLiteral("lan_sharing_password")), QStringLiteral("pw"));
}

TEST(ConfigOptions, DirectDnsDefaultFollowsTheRegionOnlyAfterAReset) {
    OptionsFixture f({{"region", storedText("cn")}});
    auto& c = *f.container;
    EXPECT_EQ(c.read(C::directDnsAddress), QStringLiteral("223.5.5.5"));
    OptionsFixture::run(c.notifier(C::region).update(Region::ir));
    EXPECT_EQ(c.read(C::directDnsAddress), QStringLiteral("223.5.5.5"));
    OptionsFixture::run(c.notifier(C::directDnsAddress).reset());
    EXPECT_EQ(c.read(C::directDnsAddress), QStringLiteral("1.1.1.1"));
}

// Rows count from one but indexes from zero, so map[34] is row 35. Inserting or moving an entry
// shifts those after it and breaks the positions used here and in the next test. The size is
// asserted first so that the indexing below stays in range.
TEST(ConfigOptions, ExportMapHoldsRowsOneToSixtyThreeInOrder) {
    const auto& map = C::preferences();
    ASSERT_EQ(map.size(), 63);
    EXPECT_EQ(map.front().first, QStringLiteral("region"));
    EXPECT_EQ(map[34].first, QStringLiteral("tls-tricks.enable-fragment"));
    EXPECT_EQ(map[51].first, QStringLiteral("unblocker.warp.clean-port"));
    EXPECT_EQ(map.back().first, QStringLiteral("unblocker.profile.id"));
    // Compares addresses, so the entry has to refer to this very provider and not to an equal
    // copy.
    EXPECT_EQ(&map[51].second->provider(), &static_cast<const platform::ProviderBase&>(C::unblockerWarpPort));
    // Each private key must match an export name exactly; renaming an entry in only one of the two
    // lists fails here.
    for (const auto& key : C::privatePreferencesKeys()) {
        EXPECT_TRUE(std::any_of(map.begin(), map.end(), [&](const auto& entry) { return entry.first == key; }))
            << key.toStdString();
    }
    // Extra security has no endpoint option, so code walking these provider pointers has to expect
    // null.
    EXPECT_EQ(C::extraSecurityWarp().endpoint, nullptr);
    EXPECT_EQ(C::unblockerWarp().scanner, &C::unblockerWarpScanner);
}

// Map entries work through a Ref, which a provider body receives, so the checks run inside a probe
// provider. They start only when the probe is read, after the container has been seeded.
TEST(ConfigOptions, ExportMapMovesValuesInTheirStoredForm) {
    // Declared before the container so that it outlives it.
    platform::Provider<int> probe{"probe", platform::Lifetime::keepAlive(), [&](platform::Ref& ref) {
                                      const auto& map = C::preferences();
                                      EXPECT_EQ(map[4].second->rawValue(ref), "proxy");
                                      EXPECT_EQ(map[30].second->rawValue(ref), "pw");
                                      EXPECT_EQ(map[24].second->rawValue(ref), 600);
                                      // An option without a value exports as JSON null, not as an
                                      // empty string.
                                      EXPECT_TRUE(map[46].second->rawValue(ref).is_null());
                                      OptionsFixture::run(map[30].second->reset(ref));
                                      OptionsFixture::run(map[12].second->updateRaw(ref, OrderedJson(3000)));
                                      return 0;
                                  }};
    OptionsFixture f({{"lan_sharing_password", storedText("pw")}, {"service-mode", storedText("proxy")}});
    f.container->read(probe);
    // Both writes made inside the probe are visible now: the reset emptied the password, and the
    // raw 3000 went through entry 12 to the mixed port.
    EXPECT_EQ(f.container->read(C::lanSharingPassword), QString());
    EXPECT_EQ(f.container->read(C::mixedPort), 3000);
}

} // namespace
