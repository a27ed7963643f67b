/*
 * Pins the words that the option enums use for keys, for the core and for display, together with
 * the lookups that go back from a word to a value. Key, name and text of one value may differ, so
 * each form is checked by itself.
 */
#include "singbox/model/option_enums.h"
#include "singbox/model/proxy_type.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionEnums, ServiceModeChoicesNeverOfferRouter) {
    EXPECT_EQ(serviceModeChoices(Release::general),
              (QList<ServiceMode>{ServiceMode::proxy, ServiceMode::systemProxy, ServiceMode::tun}));
    // The app store release loses systemProxy and keeps the order of the other two.
    EXPECT_EQ(serviceModeChoices(Release::appStore), (QList<ServiceMode>{ServiceMode::proxy, ServiceMode::tun}));
    EXPECT_EQ(enumKey(ServiceMode::tun), QStringLiteral("vpn"));
    EXPECT_EQ(enumByKey<ServiceMode>(QStringLiteral("vpn")), ServiceMode::tun);
    EXPECT_EQ(enumText(ServiceMode::tun), QStringLiteral("ServiceMode.tun"));
}

TEST(OptionEnums, Ipv6ModeFromKeyIsExactAndNeverFails) {
    EXPECT_EQ(ipv6ModeFromKey(QStringLiteral("ipv6_only")), IPv6Mode::preferIPv6);
    // The comparison is case-sensitive, so the upper-case key is unknown and falls back to
    // ipv4Only, as the null string does below.
    EXPECT_EQ(ipv6ModeFromKey(QStringLiteral("IPV6_ONLY")), IPv6Mode::ipv4Only);
    EXPECT_EQ(ipv6ModeFromKey(QStringLiteral("prefer_ipv4")), IPv6Mode::preferIPv4);
    EXPECT_EQ(ipv6ModeFromKey(QString()), IPv6Mode::ipv4Only);
}

TEST(OptionEnums, WordsOfTheCoreContract) {
    EXPECT_EQ(coreWord(DomainStrategy::auto_), "");
    EXPECT_EQ(enumKey(DomainStrategy::auto_), QString());
    EXPECT_EQ(coreWord(PsiphonRegion::unitedKingdom), "GB");
    EXPECT_EQ(coreWord(ChainStatus::extraSecurity), "extra_security");
    EXPECT_EQ(enumKey(WarpTunnel::amneziaWg), QStringLiteral("warp_awg"));
    // The name drops the underscore that keeps auto_ apart from the C++ keyword.
    EXPECT_EQ(enumName(WarpTunnel::auto_), QStringLiteral("auto"));
    EXPECT_EQ(coreWord(BalancerStrategy::consistentHash), "consistent-hashing");
}

TEST(OptionEnums, ProxyTypeFromJsonIgnoresCase) {
    EXPECT_EQ(proxyTypeFromJson(QStringLiteral("VLESS")), ProxyType::vless);
    EXPECT_EQ(proxyTypeFromJson(QStringLiteral("nothing")), ProxyType::unknown);
    // The label need not resemble the key: "xfreedom" is shown as "xFragment".
    EXPECT_EQ(proxyTypeLabel(proxyTypeFromJson(QStringLiteral("xfreedom"))), QStringLiteral("xFragment"));
}

} // namespace
