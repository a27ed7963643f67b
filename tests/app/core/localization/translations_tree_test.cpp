/*
 * Checks the English texts both as a flat table of keys and as a tree of typed accessors, and that
 * the two agree. The table tests count the entries and look each one up by its key. The tree tests
 * follow accessors down to plain, plural, linked and rich texts, lists and maps. Each Translations
 * object keeps the nodes it has built, and linked texts go back through the root, which is how a
 * derived tree can change one text and have others follow.
 */
#include "gen/translations.h"

#include <gtest/gtest.h>

#include <QSet>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// The English table: its size by section and by kind is the contract every screen relies on.
TEST(TranslationsTable, HasEveryKeyOnceInSectionOrder) {
    const Translations t;
    const auto entries = t.entries();
    // The total must equal the sum of the sections below: 73 + 3 + 618 + 22 + 296 + 35 + 115 =
    // 1162. Adding or removing a text means changing the total, the key count and its section's
    // number together.
    ASSERT_EQ(entries.size(), 1162u);

    std::map<QString, int> bySection;
    QStringList sectionOrder;
    // The set holds views, not copies, so the text of the keys must stay alive for as long as the
    // set is used.
    QSet<QStringView> keys;
    for (const TranslationEntry& entry : entries) {
        EXPECT_FALSE(keys.contains(entry.key)) << entry.key.toString().toStdString();
        keys.insert(entry.key);
        const QString section = entry.key.left(entry.key.indexOf(u'.')).toString();
        // A section is noted whenever it differs from the one before it. A section split into two
        // runs would therefore be listed twice and fail the order check, even if its count were
        // right.
        if (sectionOrder.isEmpty() || sectionOrder.last() != section)
            sectionOrder.append(section);
        ++bySection[section];
    }
    EXPECT_EQ(keys.size(), 1162);
    EXPECT_EQ(sectionOrder, (QStringList{u"common"_s, u"intro"_s, u"pages"_s, u"components"_s, u"dialogs"_s,
                                         u"connection"_s, u"errors"_s}));
    EXPECT_EQ(bySection[u"common"_s], 73);
    EXPECT_EQ(bySection[u"intro"_s], 3);
    EXPECT_EQ(bySection[u"pages"_s], 618);
    EXPECT_EQ(bySection[u"components"_s], 22);
    EXPECT_EQ(bySection[u"dialogs"_s], 296);
    EXPECT_EQ(bySection[u"connection"_s], 35);
    EXPECT_EQ(bySection[u"errors"_s], 115);
}

// The six kinds add up to 180, which leaves 982 of the 1162 entries to kinds not counted here.
// Reading a kind that did not occur inserts 0 into the map, so it shows up as a wrong count.
TEST(TranslationsTable, CountsFunctionsAndLinkedTexts) {
    const Translations t;
    std::map<TextKind, int> byKind;
    for (const TranslationEntry& entry : t.entries())
        ++byKind[entry.kind];
    EXPECT_EQ(byKind[TextKind::function], 79);
    EXPECT_EQ(byKind[TextKind::plural], 13);
    EXPECT_EQ(byKind[TextKind::rich], 4);
    EXPECT_EQ(byKind[TextKind::linked], 9);
    EXPECT_EQ(byKind[TextKind::listItem], 45);
    EXPECT_EQ(byKind[TextKind::mapEntry], 30);
}

TEST(TranslationsTable, EveryKeyLooksUpToItsKind) {
    const Translations t;
    for (const TranslationEntry& entry : t.entries()) {
        const TextValue value = t[entry.key];
        // Names the key in each failure below, which would otherwise not tell which of the entries
        // went wrong.
        SCOPED_TRACE(entry.key.toString().toStdString());
        switch (entry.kind) {
        case TextKind::function:
        case TextKind::plural:
            EXPECT_NE(value.function(), nullptr);
            break;
        case TextKind::rich:
            EXPECT_NE(value.richFunction(), nullptr);
            break;
        // Linked texts, list items and map entries land here too: by key they read as plain text.
        default:
            EXPECT_TRUE(value.text().has_value());
        }
    }
}

// Compares addresses, not contents. Callers may keep a reference to a node while its tree lives,
// and two trees share no nodes even though their texts are equal.
TEST(TranslationsTree, BuildsEachNodeOnceAndKeepsIt) {
    const Translations t;
    const Translations other;
    EXPECT_EQ(&t.dialogs().crashReport().steps(), &t.dialogs().crashReport().steps());
    EXPECT_NE(&t.dialogs().crashReport().steps(), &other.dialogs().crashReport().steps());
    EXPECT_EQ(&t.dialogs().root(), &t);
    EXPECT_EQ(t.locale(), AppLocale::en);
}

// The reader is a function, so one table can cover accessors from different branches of the tree.
struct PluralCase {
    const char* name;
    std::function<QString(const Translations&, int)> read;
    int count;
    QString expected;
};

class EnglishPlurals : public testing::TestWithParam<PluralCase> {};

TEST_P(EnglishPlurals, PicksTheForm) {
    const Translations t;
    EXPECT_EQ(GetParam().read(t, GetParam().count), GetParam().expected);
}

// Each of these follows the typed path to one plural text, so a row below needs just a count and
// the expected words.
const auto day = [](const Translations& t, int n) { return t.common().interval().day(n); };
const auto hour = [](const Translations& t, int n) { return t.common().interval().hour(n); };
const auto remaining = [](const Translations& t, int n) { return t.components().subscriptionInfo().remainingDuration(n); };
const auto updated = [](const Translations& t, int n) {
    return t.pages().settings().routing().appBasedRouting().autoSelection().updated(n);
};
const auto apps = [](const Translations& t, int n) { return t.pages().settings().routing().appBasedRouting().apps(n); };
const auto removeInactive = [](const Translations& t, int n) { return t.pages().profiles().removeInactive().remove(n); };
const auto bulkUpdated = [](const Translations& t, int n) {
    return t.pages().profiles().msg().update().bulkSuccess(n);
};

// Zero is handled text by text. Day and hour have an empty zero form, "updated" has words of its
// own for it, and "remaining" and "bulkUpdated" have none and fall back to "other", giving "0 days
// remaining". A form may also leave the number out, as "app" and "apps" do.
INSTANTIATE_TEST_SUITE_P(
    Forms, EnglishPlurals,
    testing::Values(PluralCase{"dayZeroIsEmpty", day, 0, {}}, PluralCase{"dayOne", day, 1, u"1 day"_s},
                    PluralCase{"dayMany", day, 3, u"3 days"_s}, PluralCase{"hourZeroIsEmpty", hour, 0, {}},
                    PluralCase{"hourOne", hour, 1, u"1 hour"_s}, PluralCase{"hourMany", hour, 3, u"3 hours"_s},
                    PluralCase{"remainingZeroUsesOther", remaining, 0, u"0 days remaining"_s},
                    PluralCase{"remainingOne", remaining, 1, u"1 day remaining"_s},
                    PluralCase{"updatedZero", updated, 0, u"Updated today"_s},
                    PluralCase{"updatedOne", updated, 1, u"Updated 1 day ago"_s},
                    PluralCase{"updatedMany", updated, 5, u"Updated 5 days ago"_s},
                    PluralCase{"appsZero", apps, 0, u"apps"_s}, PluralCase{"appsOne", apps, 1, u"app"_s},
                    PluralCase{"removeOne", removeInactive, 1, u"Delete 1"_s},
                    PluralCase{"removeFour", removeInactive, 4, u"Delete 4"_s},
                    PluralCase{"bulkZero", bulkUpdated, 0, u"0 profiles updated"_s},
                    PluralCase{"bulkOne", bulkUpdated, 1, u"1 profile updated"_s}),
    [](const testing::TestParamInfo<PluralCase>& param) { return std::string(param.param.name); });

TEST(TranslationsTree, TextFunctionsInsertArguments) {
    const Translations t;
    EXPECT_EQ(t.errors().download().serverError().why(503),
              u"Your VPN provider’s server answered with an error (code 503). Your device and the app are fine."_s);
    EXPECT_EQ(t.errors().download().badStatus().why(0),
              u"The VPN provider’s server answered with an unexpected error (code 0)."_s);
    EXPECT_EQ(t.pages().proxies().delay().result(85), u"Delay: 85ms"_s);
    const auto& keepTop = t.pages().proxies().keepTop();
    // The region part is a text built first and passed in as a fragment. It brings its own leading
    // space, so a null fragment, as in the next check, leaves no double space before "keep".
    EXPECT_EQ(keepTop.thenFastest(5, keepTop.inRegions(u"X"_s)), u"After the test, only the 5 fastest in X keep running."_s);
    EXPECT_EQ(keepTop.thenFastest(5, QString()), u"After the test, only the 5 fastest keep running."_s);
    EXPECT_EQ(keepTop.onlyAnswer(5, 2), u"Top 5 · only 2 answer"_s);
    EXPECT_EQ(t.pages().profiles().msg().update().bulkPartial(2, 1, u"X"_s), u"2 updated\n1 failed: X"_s);
    EXPECT_EQ(t.pages().profileDetails().form().retryingNext(2, 3), u"Trying again (2 of 3)…"_s);
    EXPECT_EQ(t.dialogs().confirmation().routeRule().delete_().msg(u"Work"_s),
              u"Delete the “Work” rule? You can’t undo this."_s);
    EXPECT_EQ(t.dialogs().keepTags().selectFastest(10), u"10 fastest"_s);
    EXPECT_EQ(t.dialogs().keepTags().shown(0), u"0 shown"_s);
    EXPECT_EQ(t.connection().health().hopFailed(u"WARP"_s), u"WARP couldn’t connect"_s);
    EXPECT_EQ(t.pages().settings().general().megabytes(1.5), u"1.5 MB"_s);
}

// The texts use both the straight and the curly apostrophe, sometimes in otherwise equal
// sentences, so the two must not be unified. Line breaks count as well: one message holds a single
// break, another a blank line.
TEST(TranslationsTree, KeepsApostrophesAndLineBreaksApart) {
    const Translations t;
    EXPECT_EQ(t.connection().failed(), u"Couldn't connect"_s);
    EXPECT_EQ(t.connection().health().hopBroken(), u"Couldn’t connect"_s);
    EXPECT_EQ(t.dialogs().localProxy().dontShowAgain(), u"Don't show again"_s);
    EXPECT_EQ(t.dialogs().experimentalNotice().disable(), u"Don’t show again"_s);
    EXPECT_EQ(t.errors().singbox().missingConfig().count(u'\''), 1);
    EXPECT_EQ(t.dialogs().confirmation().importRouteRuleByDeepLinkWarning().message().count(u'\n'), 1);
    EXPECT_TRUE(t.dialogs().noActiveProfile().msg().contains(u"\n\n"_s));
    EXPECT_EQ(t.pages().proxies().insecure().noCipher().count(u"\"none\""_s), 1);
    // Empty builders are accepted. The first span ends with a space because the next one continues
    // the same sentence.
    EXPECT_EQ(t.intro().info({}, {}).first().text, u"Made with \u2764\uFE0F by Quillmarsh. "_s);
}

// The product name and field labels inside these texts come from other entries, so renaming one of
// those changes the expected strings here.
TEST(TranslationsTree, LinkedTextsReadThroughTheRoot) {
    const Translations t;
    EXPECT_EQ(t.dialogs().newVersion().msg(), u"A new version of Quillmarsh is available. Update now?"_s);
    EXPECT_EQ(t.pages().settings().routing().routeRule().rule().validPortRange(),
              u"Valid “Port” or “Port range” like\n80 or 1:65000"_s);
    EXPECT_EQ(t.pages().settings().chain().psiphon().regions().auto_(), u"Auto"_s);
}

// A tree whose product name differs: linked texts follow it, since they read through the root each time.
class RenamedCommon : public TranslationsCommonEn {
public:
    using TranslationsCommonEn::TranslationsCommonEn;
    QString appTitle() const override { return u"Other"_s; }
};

// Replaces one branch and leaves the rest of the tree as it is. This works because createCommon is
// called after construction: a virtual call from the base constructor would not reach this
// override. The new node gets this tree as its root.
class RenamedTranslations : public Translations {
protected:
    std::unique_ptr<TranslationNode> createCommon() const override {
        return std::make_unique<RenamedCommon>(*this);
    }
};

// Both ways of reading must see the new title, the typed accessor and the lookup by key.
TEST(TranslationsTree, LinkedTextFollowsAnOverriddenTitle) {
    const RenamedTranslations t;
    EXPECT_EQ(t.dialogs().newVersion().msg(), u"A new version of Other is available. Update now?"_s);
    EXPECT_EQ(t[u"dialogs.newVersion.msg"].text(), u"A new version of Other is available. Update now?"_s);
}

TEST(TranslationsTree, RichTextAsksTheBuildersForItsLinks) {
    const Translations t;
    QStringList tapped;
    // The builder receives the words to be linked and decides what a tap does. The tap handler
    // copies the text, since the reference need not outlive the builder's call, but it refers to
    // the list, which must outlive the spans.
    const LinkBuilder source = [&tapped](const QString& text) {
        return TextSpan::link(text, [&tapped, text] { tapped.append(text); });
    };
    const RichText info = t.intro().info(source, {});
    ASSERT_EQ(info.size(), 4);
    EXPECT_TRUE(info[1].isLink());
    EXPECT_EQ(info[1].text, u"Open source"_s);
    EXPECT_FALSE(info[3].isLink()) << "without a builder the link stays plain text";
    // The list is still empty up to this call: building the link must not run its action.
    info[1].onTap();
    EXPECT_EQ(tapped, QStringList{u"Open source"_s});
    EXPECT_EQ(plainText(t.intro().termsAndPolicyCaution(source)), u"By continuing you agree to Terms and conditions"_s);
}

// Changing a list that was read earlier must not alter what the next reader gets, so callers may
// edit their copy freely.
TEST(TranslationsTree, ListsAndMapsAreNewOnEachRead) {
    const Translations t;
    QStringList tips = t.errors().download().dns().tips();
    ASSERT_EQ(tips.size(), 3);
    tips[0] = u"changed"_s;
    EXPECT_EQ(t.errors().download().dns().tips().first(), u"Check the link for typos"_s);
    EXPECT_EQ(t.errors().download().tooManyRequests().tips().size(), 1);

    const TextMap fields = t.pages().settings().routing().routeRule().rule().tileTitle();
    EXPECT_EQ(fields.size(), 16);
    EXPECT_EQ(fields.value(u"domain_suffix"), u"Domain suffix"_s);
    // The second argument is the fallback for a missing key. Passing the field name itself shows
    // an unknown field under its raw name.
    EXPECT_EQ(fields.value(u"unknown_field", u"unknown_field"_s), u"unknown_field"_s);
    // The first protocol key is the empty string, the same entry that a lookup key ending in
    // "protocol." finds.
    EXPECT_EQ(t.pages().settings().routing().routeRule().rule().protocol().keys().first(), QString());
}

} // namespace
