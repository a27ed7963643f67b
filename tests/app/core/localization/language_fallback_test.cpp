// A Russian table generated from fixtures/ru.json: the language's classes override what it translates and the
// English classes show the rest.
#include "gen/translations.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace fixture {
// The namespace keeps this builder apart from a function of the same name outside it.
std::shared_ptr<const Translations> buildTranslationsRu();
} // namespace fixture

namespace {

class RussianFixture : public testing::Test {
protected:
    // Declared before t, because members are initialised in this order and t refers to the object
    // that this pointer keeps alive.
    std::shared_ptr<const Translations> tree = fixture::buildTranslationsRu();
    const Translations& t = *tree;
};

// Two ways to read the same key: the typed accessor shows English where Russian has no text, while
// the lookup by path returns null there. That null is how a caller can tell a real translation
// from a fallback.
TEST_F(RussianFixture, TypedReadFallsBackWhileLookupDoesNot) {
    EXPECT_EQ(t.locale(), AppLocale::ru);
    EXPECT_EQ(t.dialogs().proxyInfo().type(), u"Тип"_s);
    EXPECT_EQ(t[u"dialogs.proxyInfo.type"].text(), u"Тип"_s);
    EXPECT_EQ(t.dialogs().proxyInfo().changeCountry(), u"Change country"_s);
    EXPECT_TRUE(t[u"dialogs.proxyInfo.changeCountry"].isNull());
    // Counts the texts Russian supplies itself, without the English ones shown in their place.
    EXPECT_EQ(t.entries().size(), 11u);
}

TEST_F(RussianFixture, EnglishLinkedAndRichTextsReadTheLanguagesTexts) {
    // The sentence is English but contains a link to the app's title, which is resolved in the
    // Russian tree and so yields the translated name.
    EXPECT_EQ(t.dialogs().newVersion().msg(), u"A new version of Квиллмарш is available. Update now?"_s);
    EXPECT_EQ(plainText(t.intro().termsAndPolicyCaution({})), u"By continuing you agree to Условия использования"_s);
    EXPECT_EQ(t.pages().settings().routing().routeRule().rule().validPortRange(),
              u"Допустимый «Порт» или «Диапазон портов», например\n80 или 1:65000"_s);
}

TEST_F(RussianFixture, PluralsUseTheRuleOfTheTextsLanguage) {
    // Russian picks the form by the number's ending: 1 and 21 take "one", 3 takes "few", 5 takes
    // "many". 11 ends in 1 but takes "many" as well. Zero has an empty text here.
    const auto& interval = t.common().interval();
    EXPECT_EQ(interval.day(0), QString());
    EXPECT_EQ(interval.day(1), u"1 день"_s);
    EXPECT_EQ(interval.day(3), u"3 дня"_s);
    EXPECT_EQ(interval.day(5), u"5 дней"_s);
    EXPECT_EQ(interval.day(21), u"21 день"_s);
    EXPECT_EQ(interval.day(11), u"11 дней"_s);
    // English texts keep the English rule: 21 is not "one" for them.
    EXPECT_EQ(interval.hour(21), u"21 hours"_s);
    EXPECT_EQ(t.components().subscriptionInfo().remainingDuration(21), u"21 days remaining"_s);
    // A text function in English may be a plural text in the language.
    EXPECT_EQ(t.dialogs().keepTags().paused(1), u"1 прокси спит"_s);
    EXPECT_EQ(t.dialogs().keepTags().paused(3), u"3 прокси спят"_s);
}

TEST_F(RussianFixture, FunctionsThroughTheLookupUseTheOverride) {
    const TextValue openIn = t[u"dialogs.unknownDomainsWarning.openIn"];
    ASSERT_NE(openIn.function(), nullptr);
    // Through the lookup a function takes its arguments by name, so "seconds" must match the
    // placeholder in the text.
    EXPECT_EQ((*openIn.function())({{u"seconds"_s, 5}}), u"Открыть (5)"_s);
}

TEST_F(RussianFixture, PartialListsAndMapsFillInEnglish) {
    // Lists are merged item by item: positions 0 and 2 come from Russian, 1 and 3 from English, so
    // the list keeps its full length.
    EXPECT_EQ(t.dialogs().localProxy().steps(),
              (QStringList{u"Откройте настройки прокси в приложении"_s, u"Choose SOCKS5 or HTTP"_s,
                           u"Введите значения ниже · нажмите, чтобы скопировать"_s, u"Keep Quillmarsh connected"_s}));
    EXPECT_EQ(t[u"dialogs.localProxy.steps.0"].text(), u"Откройте настройки прокси в приложении"_s);
    EXPECT_TRUE(t[u"dialogs.localProxy.steps.1"].isNull());

    // Maps are merged by key in the same way. All seven entries are present, and one that Russian
    // leaves out, such as tls, keeps its English text while its lookup is null.
    const TextMap protocols = t.pages().settings().routing().routeRule().rule().protocol();
    EXPECT_EQ(protocols.size(), 7);
    EXPECT_EQ(protocols.value(u""), u"Все"_s);
    EXPECT_EQ(protocols.value(u"tls"), u"TLS"_s);
    EXPECT_EQ(t[u"pages.settings.routing.routeRule.rule.protocol."].text(), u"Все"_s);
    EXPECT_TRUE(t[u"pages.settings.routing.routeRule.rule.protocol.tls"].isNull());
}

} // namespace
