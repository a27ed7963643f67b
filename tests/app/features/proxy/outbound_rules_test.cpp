/*
 * Feeds hand-built core messages to the functions behind the proxy screens and compares what comes
 * back with literals: names, row states, countries, the active card, the delay pill's look and the
 * upload size. The small builders make an outbound, put outbounds into groups and groups into a
 * list, which is the form the card functions take. No fixture, container or clock is involved and
 * the tests share no state, so they can run in any order. Delay 0 as "not measured" and 65000 as
 * "failed" recur in the row state and pill tests, so a changed bound shows up in both.
 */
#include "features/proxy/active/active_outbound.h"
#include "features/proxy/active/active_proxy_card.h"
#include "features/proxy/model/delay_indicator_look.h"
#include "features/proxy/model/organisations.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/proxy/model/proxy_info.h"
#include "features/proxy/model/regions.h"
#include "features/proxy/model/upload_test_bytes.h"

#include <gtest/gtest.h>

namespace {

// The display tag starts as a copy of the tag; a test that needs the two to differ sets it again
// afterwards. With the defaults the result is a READY outbound with no measurement, which the row
// state calls untested.
kcore::OutboundInfo outbound(const char* tag, int delay = 0, kcore::Status status = kcore::READY) {
    kcore::OutboundInfo info;
    info.set_tag(tag);
    info.set_tag_display(tag);
    info.set_url_test_delay(delay);
    info.set_status(status);
    return info;
}

// Literals are decoded as UTF-8 because many hold section signs, arrows, flags or Persian letters,
// which a Latin-1 conversion would break into several characters each.
QString q(const char* text) {
    return QString::fromUtf8(text);
}

// The name ends at the first section sign and loses trailing spaces only, so "  Paris  " keeps its
// leading ones. The base tag is trimmed on both sides and is cut at a sign with spaces around it:
// "Frankfurt 2 § 3" becomes "Frankfurt 2", while "a§b" stays whole. The "§hide§" marker hides a
// tag without changing its base.
TEST(OutboundRules, namesAndBaseTagsFollowTheSectionSigns) {
    struct Case {
        const char* tag;
        const char* name;
        const char* base;
        bool hidden;
    };
    for (const auto& c : {Case{"Frankfurt 2 § 3", "Frankfurt 2", "Frankfurt 2", false},
                          Case{"hop§hide§1", "hop", "hop§hide§1", true}, Case{"a§b", "a", "a§b", false},
                          Case{"  Paris  ", "  Paris", "Paris", false}, Case{"", "", "", false}}) {
        EXPECT_EQ(OutboundInfoCard::name(outbound(c.tag)), q(c.name)) << c.tag;
        EXPECT_EQ(baseTag(q(c.tag)), q(c.base)) << c.tag;
        EXPECT_EQ(isHiddenTag(q(c.tag)), c.hidden) << c.tag;
    }
}

// A tag from a subscription cannot turn the text around it (U+202E drew "Official \u202Egnp.exe" as
// "Official exe.png"), nor carry a line break or escape into a row; the tag itself is what the core is called with.
TEST(OutboundRules, tagsAreDrawnWithoutControlAndBidiCharacters) {
    struct Case {
        const char* tag;
        const char* shown;
    };
    // Only the control character itself goes: of the escape sequence after "Tokyo" the printable
    // "[2J" remains. A tag made of nothing but direction marks ends up empty. The zero-width
    // non-joiner (U+200C) must stay, since Persian spelling depends on it.
    for (const auto& c : {Case{"Official \u202Egnp.exe", "Official gnp.exe"},
                          Case{"\u2066Paris\u2069 \u200F1\u200E", "Paris 1"}, Case{"a\u061Cb", "ab"},
                          Case{"Tokyo\n\x1b[2J", "Tokyo[2J"}, Case{"\u202A\u202B\u202C\u202D", ""},
                          Case{"می\u200Cشود", "می\u200Cشود"}}) {
        auto info = outbound(c.tag);
        EXPECT_EQ(OutboundInfoCard::name(info), q(c.shown)) << c.tag;
        EXPECT_EQ(OutboundInfoCard::nameWithDetour(info), q(c.shown)) << c.tag;
        EXPECT_EQ(proxy_info::name(info), q(c.shown)) << c.tag;
        EXPECT_EQ(shownTag(c.tag), q(c.shown)) << c.tag;
        EXPECT_EQ(info.tag(), c.tag);
        // A detour is a second way for a tag to reach the row, so the part after the arrow has to
        // be stripped as well. For the tag of direction marks alone, the arrow is still drawn with
        // nothing after it.
        info.set_tag_display("Main");
        info.set_detour(c.tag);
        EXPECT_EQ(OutboundInfoCard::nameWithDetour(info), q("Main → ") + q(c.shown)) << c.tag;
    }
}

TEST(OutboundRules, rowStateRestingFirstThenStatusThenDelayBounds) {
    struct Case {
        int delay;
        kcore::Status status;
        bool resting;
        ProxyRowState state;
    };
    using S = ProxyRowState;
    // Resting beats everything, and a status other than READY beats the delay: 120 ms with FAILED
    // is failed, though 120 alone would be ready. Only for READY does the number decide: 0 is
    // untested, 1 to 64999 ready, 65000 and negative values a failed ping.
    for (const auto& c : {Case{0, kcore::READY, false, S::untested}, Case{1, kcore::READY, false, S::ready},
                          Case{64999, kcore::READY, false, S::ready}, Case{65000, kcore::READY, false, S::pingFailed},
                          Case{-1, kcore::READY, false, S::pingFailed}, Case{120, kcore::FAILED, false, S::failed},
                          Case{120, kcore::CONNECTING, false, S::connecting},
                          Case{0, kcore::REGISTERING, false, S::registering},
                          Case{0, kcore::SEARCHING, false, S::searching},
                          Case{0, kcore::RECONNECTING, false, S::reconnecting},
                          Case{120, kcore::FAILED, true, S::resting}, Case{65000, kcore::READY, true, S::resting}}) {
        auto info = outbound("x", c.delay, c.status);
        info.set_resting(c.resting);
        EXPECT_EQ(OutboundInfoCard::rowState(info), c.state) << c.delay << " " << c.status << " " << c.resting;
    }
    // Zero is not a valid delay, yet it is no failure either, so code that must tell "untested"
    // from "failed" has to check for 0 separately.
    EXPECT_FALSE(isValidDelay(0));
    EXPECT_TRUE(isValidDelay(64999));
    EXPECT_FALSE(isValidDelay(65000));
}

TEST(OutboundRules, detoursStatusMarksInvalidTypesAndScannerEndpoints) {
    auto info = outbound("main");
    info.set_tag_display("Main");
    // A detour with the hide marker is left out together with its arrow; the visible one below is
    // cut at its section sign like any other name.
    info.set_detour("relay§hide§x");
    EXPECT_EQ(OutboundInfoCard::nameWithDetour(info), q("Main"));
    info.set_detour("relay § 2");
    EXPECT_EQ(OutboundInfoCard::nameWithDetour(info), q("Main → relay"));

    info.set_type("VLESS ⏳ waiting for network");
    info.set_status(kcore::CONNECTING);
    EXPECT_EQ(OutboundInfoCard::typeWithoutStatus(info), q("VLESS"));
    // This symbol lies outside the basic plane and takes two QChars, unlike the hourglass above.
    // Cutting by a single QChar would leave half a surrogate pair behind.
    info.set_type("WARP 🔑 registering");
    EXPECT_EQ(OutboundInfoCard::typeWithoutStatus(info), q("WARP")) << "a two-unit symbol";
    // The same type text is kept whole once the outbound is READY: the status part is removed only
    // while another status is set.
    info.set_status(kcore::READY);
    EXPECT_EQ(OutboundInfoCard::typeWithoutStatus(info), q("WARP 🔑 registering"));

    // The word alone is not enough: both marked types have a space further on, while "Invalid" and
    // "Invalid:key" have none.
    for (const auto& [type, invalid] : {std::pair{"Invalid: missing key", true}, std::pair{"Invalid", false},
                                        std::pair{"Invalid:key", false}, std::pair{"Invalid  x", true}}) {
        info.set_type(type);
        EXPECT_EQ(OutboundInfoCard::isInvalid(info), invalid) << type;
    }

    // The text splits into what precedes the separator and magnifier, the endpoint, and the rest
    // with its leading space. The brackets keep the colons of an IPv6 address apart from the one
    // before the port. A host name in place of an address gives no split at all.
    EXPECT_EQ(splitScannerEndpoint(q("WARP · 🔍 [2606:4700::1]:2408 scanning")),
              (ScannerEndpoint{q("WARP"), q("[2606:4700::1]:2408"), q(" scanning")}));
    EXPECT_EQ(splitScannerEndpoint(q("WARP · 🔍 162.159.192.1:2408")),
              (ScannerEndpoint{q("WARP"), q("162.159.192.1:2408"), QString()}));
    EXPECT_EQ(splitScannerEndpoint(q("WARP · 🔍 example:2408")), std::nullopt);

    // With no IP info set there is nothing to show, and an address marked as coming from the cache
    // counts as absent too; clearing that mark is all it takes for the same address to count.
    kcore::OutboundInfo cached;
    EXPECT_FALSE(OutboundInfoCard::hasIp(cached));
    cached.mutable_ipinfo()->set_ip("203.0.113.7");
    cached.mutable_ipinfo()->set_from_cache(true);
    EXPECT_FALSE(OutboundInfoCard::hasIp(cached));
    cached.mutable_ipinfo()->set_from_cache(false);
    EXPECT_TRUE(OutboundInfoCard::hasIp(cached));
}

TEST(Regions, flagsAndCountriesAreInverseAndTheFirstPairWins) {
    EXPECT_EQ(countryOf(q("Frankfurt 2")), std::nullopt);
    // A flag is two regional indicators in a row, so two adjacent flags are four of them. They
    // must be paired from the left, or the middle two would read as "SD".
    EXPECT_EQ(countryOf(q("🇺🇸🇩🇪 two")), q("US"));
    // A lone indicator before a pair does not hide the pair.
    EXPECT_EQ(countryOf(q("\U0001F1E6 x 🇫🇷")), q("FR"));
    // All 676 letter pairs make the round trip, including codes no country has, so the flag
    // functions must not look the code up in the name table.
    for (char a = 'A'; a <= 'Z'; ++a) {
        for (char b = 'A'; b <= 'Z'; ++b) {
            const QString code = QString(QChar(a)) + QChar(b);
            ASSERT_EQ(countryOf(flagOf(code)), code);
        }
    }
    // The table is ordered by name and not by code, which is why AX comes before AL.
    const auto names = countryNames();
    const char* first[] = {"AF", "AX", "AL", "DZ", "AS", "AD", "AO", "AI", "AQ", "AG"};
    for (size_t i = 0; i < std::size(first); ++i)
        EXPECT_STREQ(names[i].code, first[i]);
    EXPECT_EQ(countryName(q("CI")), q("Cote d'Ivoire"));
    EXPECT_EQ(countryName(q("CD")), q("DR Congo"));
    // This code has a flag that converts both ways, but no name: callers must handle the empty
    // result.
    EXPECT_EQ(countryName(q("ZZ")), std::nullopt);
    // Strictly less also rules out duplicate names. QString compares code units, so a new entry
    // has to be placed by plain character order and not by a locale's sorting.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(QString::fromLatin1(names[i - 1].name), QString::fromLatin1(names[i].name));
}

TEST(Organisations, theFirstRowInTableOrderWinsWhateverTheCase) {
    // Asserted and not just expected, because the next line dereferences the result.
    ASSERT_TRUE(organisationOf(q("AMAZON-02 Inc")));
    EXPECT_STREQ(organisationOf(q("AMAZON-02 Inc"))->keyWord, "amazon");
    // Two key words match here, and the one that stands later in the text wins: the order of the
    // table's rows decides, so moving a row can change a result.
    EXPECT_STREQ(organisationOf(q("google via cloudflare"))->keyWord, "cloudflare");
    EXPECT_EQ(organisationOf(q("Example Hosting")), std::nullopt);
}

// The items are copied, as an initializer list gives only const access. Their order is kept and
// matters, since the card starts from the first group.
kcore::OutboundGroupList groups(std::initializer_list<kcore::OutboundGroup> items) {
    kcore::OutboundGroupList list;
    for (const auto& group : items)
        *list.add_items() = group;
    return list;
}

// No selected item is recorded, so in these tests the first item stands for the group's choice.
kcore::OutboundGroup group(const char* tag, std::initializer_list<kcore::OutboundInfo> items, bool selectable = true) {
    kcore::OutboundGroup result;
    result.set_tag(tag);
    result.set_selectable(selectable);
    for (const auto& item : items)
        *result.add_items() = item;
    return result;
}

TEST(ActiveProxyCard, serverStatusWaitingAndTheFastestOffer) {
    auto lowestItem = outbound("fast", 240);
    auto autoGroup = outbound("auto");
    autoGroup.set_is_group(true);
    // A selector whose choice is a group: the server is that group's first item.
    auto list = groups({group("select", {autoGroup}), group("auto", {outbound("b", 180)})});
    // The choice "auto" is only a group, so its tag is looked up among the other groups and the
    // server becomes "b" with 180 ms. The card still reports "select" as its group, the one a new
    // choice would be made in.
    auto card = ActiveProxyCardData::from(list, ChainStatus::off);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->server.tag(), "b");
    EXPECT_EQ(card->serverStatus, StepStatus::connected);
    EXPECT_EQ(card->groupTag, QStringLiteral("select"));

    // A hand-picked dead server with a working "lowest" group: worth offering.
    list = groups({group("select", {outbound("pick", 65535)}), group("lowest", {lowestItem})});
    card = ActiveProxyCardData::from(list, ChainStatus::off);
    EXPECT_EQ(card->serverStatus, StepStatus::failed);
    EXPECT_TRUE(card->offerFastest);
    // The choice being a group itself is not a hand pick.
    auto lowestChoice = outbound("lowest", 65535);
    // Without this flag the item would pass for a hand-picked dead server. The working server in
    // "other" shows that the missing offer is not for want of an alternative.
    lowestChoice.set_is_group(true);
    list = groups({group("select", {lowestChoice}), group("lowest", {outbound("dead", 65535)}),
                   group("other", {lowestItem})});
    EXPECT_FALSE(ActiveProxyCardData::from(list, ChainStatus::off)->offerFastest);

    // The unblocker hop still connecting: waiting, nothing offered.
    list = groups({group("select", {outbound("pick", 65535)}), group("lowest", {lowestItem})});
    *list.mutable_chain_hop() = outbound("hop", 0, kcore::CONNECTING);
    // The same dead pick gave failed above. While the hop in front of it is still connecting its
    // delay says nothing yet, so the status is waiting and the offer is withheld.
    card = ActiveProxyCardData::from(list, ChainStatus::unblocker);
    EXPECT_EQ(card->serverStatus, StepStatus::waiting);
    EXPECT_FALSE(card->offerFastest);

    EXPECT_EQ(ActiveProxyCardData::from(kcore::OutboundGroupList(), ChainStatus::off), std::nullopt);
}

TEST(ActiveProxyCard, theOutboundInUseIsTheHopOnlyUnderExtraSecurity) {
    auto list = groups({group("select", {outbound("first", 90)})});
    *list.mutable_chain_hop() = outbound("hop", 50);
    // The hop is in the list for both calls, so its presence alone does not make it the one in
    // use; the chain status decides. An empty list yields a default message whose delay of 0 reads
    // as untested.
    EXPECT_EQ(activeOutboundOf(list, ChainStatus::extraSecurity).tag(), "hop");
    EXPECT_EQ(activeOutboundOf(list, ChainStatus::off).tag(), "first");
    EXPECT_EQ(activeOutboundOf(kcore::OutboundGroupList(), ChainStatus::off).url_test_delay(), 0);
}

TEST(DelayIndicator, looksInOrder) {
    using K = DelayIndicatorLook::Kind;
    // Wraps a delay as a loaded value, as opposed to the loading state tested below.
    const auto active = [](int delay) { return platform::AsyncValue<kcore::OutboundInfo>::data(outbound("x", delay)); };
    ActiveProxyCardData failed;
    failed.serverStatus = StepStatus::failed;
    ActiveProxyCardData offer = failed;
    offer.offerFastest = true;
    ActiveProxyCardData fine;
    fine.serverStatus = StepStatus::connecting;
    // The checks run from the strongest rule down: a false first argument hides the pill even with
    // a good delay and a card that has not failed.
    EXPECT_EQ(delayIndicatorLookOf(false, active(100), fine).kind, K::hidden);
    EXPECT_EQ(delayIndicatorLookOf(true, platform::AsyncValue<kcore::OutboundInfo>::loading(), fine).kind, K::loading);
    EXPECT_EQ(delayIndicatorLookOf(true, active(0), fine), (DelayIndicatorLook{K::delay, 0}));
    EXPECT_TRUE(delayIndicatorLookOf(true, active(0), fine).testing());
    // A failed card overrides the delay: 0 would otherwise show as testing and 120 as a number. A
    // delay of 65000 is dead even when the card has not failed.
    EXPECT_EQ(delayIndicatorLookOf(true, active(0), failed).kind, K::dead);
    EXPECT_EQ(delayIndicatorLookOf(true, active(120), failed).kind, K::dead);
    EXPECT_EQ(delayIndicatorLookOf(true, active(65000), fine).kind, K::dead);
    // The same dead delay turns into an offer once the card has a faster choice. Without any card,
    // the delay alone decides.
    EXPECT_EQ(delayIndicatorLookOf(true, active(65000), offer).kind, K::offer);
    EXPECT_EQ(delayIndicatorLookOf(true, active(180), std::nullopt), (DelayIndicatorLook{K::delay, 180}));
}

// The argument counts mebibytes: 0 is raised to 1 (1048576 bytes), 7 passes through as 7340032,
// and 51 is lowered to 50 (52428800), which still fits an int.
TEST(UploadTestBytes, isClampedToOneToFiftyMebibytes) {
    EXPECT_EQ(uploadTestBytes(0), 1 << 20);
    EXPECT_EQ(uploadTestBytes(7), 7 << 20);
    EXPECT_EQ(uploadTestBytes(51), 50 << 20);
}

} // namespace
