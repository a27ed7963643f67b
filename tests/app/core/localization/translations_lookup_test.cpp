/*
 * Reads texts by dotted key, the way callers do when the key is known only at run time. The lookup
 * gives a TextValue that holds a plain text, a function with named arguments or a rich function
 * with named link builders, and a key that leads to no value gives an empty one. The table covers
 * plain texts and misses, and the two tests after it call the functions they get back.
 */
#include "gen/translations.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits or underscores.
struct LookupCase {
    const char* name;
    QString key;
    std::optional<QString> expected; // nullopt: no value
};

class LookupByKey : public testing::TestWithParam<LookupCase> {};

TEST_P(LookupByKey, GivesTheTextOrNothing) {
    const Translations t;
    EXPECT_EQ(t[GetParam().key].text(), GetParam().expected);
}

// List items count from 0, so "tips.2" is the third tip and "tips.1" is already past the end of a
// list with one entry. Lists and inner nodes have no text of their own. Names must match exactly,
// including case and a leading k: "kContinue" is found, "kcontinue" and "continue" are not. A key
// ending in a dot asks for the map entry whose key is the empty string.
INSTANTIATE_TEST_SUITE_P(
    Keys, LookupByKey,
    testing::Values(
        LookupCase{"listItem", u"errors.download.dns.tips.2"_s, u"Ask your VPN provider for another link"_s},
        LookupCase{"wholeList", u"errors.download.dns.tips"_s, std::nullopt},
        LookupCase{"itemPastTheEnd", u"errors.download.tooManyRequests.tips.1"_s, std::nullopt},
        LookupCase{"node", u"dialogs.crashReport"_s, std::nullopt},
        LookupCase{"emptyMapKey", u"pages.settings.routing.routeRule.rule.protocol."_s, u"All"_s},
        LookupCase{"mapEntry", u"pages.settings.routing.routeRule.rule.network.all"_s, u"All"_s},
        LookupCase{"escapedName", u"common.kContinue"_s, u"Continue"_s},
        LookupCase{"otherCase", u"common.kcontinue"_s, std::nullopt},
        LookupCase{"withoutTheK", u"common.continue"_s, std::nullopt},
        LookupCase{"regionIndia", u"pages.settings.chain.psiphon.regions.kIn"_s, u"India (in)"_s},
        LookupCase{"regionWithoutTheK", u"pages.settings.chain.psiphon.regions.in"_s, std::nullopt},
        LookupCase{"deepKey", u"common.msg.export.clipboard.contentTooLarge"_s,
                   u"Content too large. Export to a file instead."_s},
        LookupCase{"reservedWord", u"common.delete"_s, u"Delete"_s},
        LookupCase{"linked", u"dialogs.newVersion.msg"_s, u"A new version of Quillmarsh is available. Update now?"_s},
        LookupCase{"nestedList", u"dialogs.adminBgService.vpnNeedsAdmin.helpVpn.cons.1"_s,
                   u"Turn off other VPN apps while you use it: two at once get in each other's way."_s},
        LookupCase{"empty", QString(), std::nullopt}),
    [](const testing::TestParamInfo<LookupCase>& param) { return std::string(param.param.name); });

TEST(LookupByKey, FunctionKeyTakesNamedArguments) {
    const Translations t;
    const TextValue openIn = t[u"dialogs.unknownDomainsWarning.openIn"];
    // The assertion stops the test here when the lookup fails, because the lines below dereference
    // the pointer.
    ASSERT_NE(openIn.function(), nullptr);
    EXPECT_FALSE(openIn.text());
    EXPECT_EQ((*openIn.function())({{u"seconds"_s, 5}}), u"Open (5)"_s);
    EXPECT_EQ((*openIn.function())({}), u"Open ()"_s) << "a missing argument is left empty";

    const TextValue retrying = t[u"pages.profileDetails.form.retrying"];
    ASSERT_NE(retrying.function(), nullptr);
    // Arguments are matched by name, so their order is free: the reason is passed first but
    // appears last in the text.
    EXPECT_EQ((*retrying.function())({{u"reason"_s, u"timeout"_s}, {u"failed"_s, 2}}),
              u"Attempt 2 didn’t work: timeout"_s);

    const TextValue day = t[u"common.interval.day"];
    ASSERT_NE(day.function(), nullptr);
    // A plural text is reached through function() as well, with its count passed as "n".
    EXPECT_EQ((*day.function())({{u"n"_s, 3}}), u"3 days"_s);
}

TEST(LookupByKey, RichKeyTakesNamedBuilders) {
    const Translations t;
    const TextValue description = t[u"dialogs.warpLicense.description"];
    ASSERT_NE(description.richFunction(), nullptr);
    const LinkBuilder link = [](const QString& text) { return TextSpan::link(text, [] {}); };
    const RichText spans = (*description.richFunction())({{u"tos"_s, link}});
    // The size has to be asserted before spans are read by index. Of the two link places, at 1 and
    // 3, just "tos" is given a builder, so the span at 3 keeps its words but is no link.
    ASSERT_EQ(spans.size(), 5);
    EXPECT_TRUE(spans[1].isLink());
    EXPECT_FALSE(spans[3].isLink());
    EXPECT_EQ(spans[3].text, u"Privacy policy"_s);
}

} // namespace
