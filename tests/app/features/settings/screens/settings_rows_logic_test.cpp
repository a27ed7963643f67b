/*
 * Checks the plain text and number rules behind the settings rows: region titles, ports, secrets,
 * resolver addresses, port subtitles and the IPv6 change prompt. The tests call free functions
 * with literal input and compare the results, so no window, container or preference store takes
 * part. The table-driven tests stream the input into the failure message, which tells which entry
 * broke.
 */
#include "core/localization/app_locale.h"
#include "features/settings/model/settings_rows_logic.h"
#include "gen/translations.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace settings_rows;

TEST(SettingsRowsLogic, flagCodeByTitleTakesOnlyATrailingParenthesisedCode) {
    EXPECT_EQ(flagCodeByTitle(u"Japan (jp)"_s), u"jp"_s);
    // With two groups in one title the last one counts, so the answer is "de" and not "b".
    EXPECT_EQ(flagCodeByTitle(u"A (b) (de)"_s), u"de"_s);
    // A title without a code gives nullopt, not an empty text. One space after the closing
    // parenthesis is enough to make "(jp)" no longer trailing, and "()" has nothing inside to
    // return.
    for (const QString& title : {u"Other"_s, u"Auto"_s, QString(), u"Japan (jp) "_s, u"()"_s})
        EXPECT_EQ(flagCodeByTitle(title), std::nullopt) << title.toStdString();
}

TEST(SettingsRowsLogic, regionLabelsLoseTheirCode) {
    EXPECT_EQ(withoutTrailingCode(u"Iran (ir)"_s), u"Iran"_s);
    EXPECT_EQ(withoutTrailingCode(u"Other"_s), u"Other"_s);
}

TEST(SettingsRowsLogic, portsAreCrossCheckedAgainstTheOtherRow) {
    // Each entry is the typed text, the port of the other row and the verdict. 1 and 65535 are the
    // accepted bounds, 2335 against 2335 is refused as a duplicate, and "065" and " 80" are
    // refused although a lenient parser would read them as numbers.
    const struct {
        const char* text;
        qint64 other;
        bool accepted;
    } cases[] = {{"2334", 2335, true}, {"2335", 2335, false}, {"0", 1, false},      {"65536", 1, false},
                 {"065", 1, false},    {"abc", 1, false},     {"", 1, false},       {"65535", 1, true},
                 {"1", 2, true},       {" 80", 1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(isPortOtherThan(QString::fromLatin1(c.text), c.other), c.accepted) << c.text;
    EXPECT_EQ(parseInteger(u"2334"_s), 2334);
    EXPECT_EQ(parseInteger(u""_s), std::nullopt);
    EXPECT_EQ(parseInteger(u"12a"_s), std::nullopt);
}

TEST(SettingsRowsLogic, secretsAreEmptyOrFourCharactersAndBounded) {
    EXPECT_TRUE(isAcceptableSecret(u""_s));
    EXPECT_TRUE(isAcceptableSecret(u"   "_s));
    EXPECT_FALSE(isAcceptableSecret(u"abc"_s));
    // Padding does not help a short secret over the minimum: three characters between spaces still
    // count as three.
    EXPECT_FALSE(isAcceptableSecret(u"  abc  "_s));
    EXPECT_TRUE(isAcceptableSecret(u"abcd"_s));
    EXPECT_FALSE(isAcceptableSecret(QString(1 << 20, u'x')));
}

TEST(SettingsRowsLogic, resolverAddressesAreAddresses) {
    for (const QString& good : {u"1.1.1.1"_s, u"udp://1.1.1.1"_s, u"https://dns.example/dns-query"_s, u"local"_s,
                                u"tcp://[2606:4700::1111]"_s, u"dns.example"_s, u"2606:4700::1111"_s})
        EXPECT_TRUE(isResolverAddress(good)) << good.toStdString();
    // A scheme needs a host after it, and a line break inside the text is refused. The message is
    // cut to 20 characters because one entry is 1048576 characters long.
    for (const QString& bad : {u""_s, u"  "_s, u"not an address"_s, u"ftp://host"_s, u"https://"_s,
                               QString(1 << 20, u'a'), u"a\nb"_s})
        EXPECT_FALSE(isResolverAddress(bad)) << bad.left(20).toStdString();
}

TEST(SettingsRowsLogic, subtitlesAndLabels) {
    const Translations t;
    EXPECT_EQ(presentFragmentPackets(t, u"tlshello"_s), u"TLS Hello"_s);
    EXPECT_EQ(presentFragmentPackets(t, u"1-3"_s), u"1-3"_s);
    EXPECT_EQ(presentFragmentPackets(t, u"2-9"_s), u"2-9"_s);
    // The note needs both VPN mode and a false last argument; changing either one leaves the bare
    // number.
    EXPECT_EQ(localPortSubtitle(t, 2334, ServiceMode::tun, false), u"2334 · closed in VPN mode"_s);
    EXPECT_EQ(localPortSubtitle(t, 2334, ServiceMode::tun, true), u"2334"_s);
    EXPECT_EQ(localPortSubtitle(t, 2334, ServiceMode::proxy, false), u"2334"_s);
    EXPECT_EQ(sharedPortSubtitle(t, 12337, ServiceMode::router, false), u"12337 · closed in VPN mode, unless shared"_s);
    EXPECT_EQ(sharedPortSubtitle(t, 12337, ServiceMode::router, true), u"12337"_s);
    EXPECT_EQ(sharedPortSubtitle(t, 12337, ServiceMode::systemProxy, false), u"12337"_s);
    // Of the three changes tried, only the one that leaves IPv4-only asks first; going back to it
    // does not.
    EXPECT_TRUE(ipv6ChangeNeedsConfirmation(IPv6Mode::ipv4Only, IPv6Mode::preferIPv4));
    EXPECT_FALSE(ipv6ChangeNeedsConfirmation(IPv6Mode::preferIPv4, IPv6Mode::preferIPv6));
    EXPECT_FALSE(ipv6ChangeNeedsConfirmation(IPv6Mode::preferIPv4, IPv6Mode::ipv4Only));
}
