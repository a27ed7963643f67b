/*
 * Covers the way from a device's language tag to a built tree of texts. The registry of locales
 * fixes names, tags and order; the locale utilities map arbitrary device tags onto it; the loader
 * turns a locale into a tree, loading a language's module on first use. Loaders built inside a
 * test start with their own counts, while the one behind TranslationLoader::shared() keeps its
 * counts from test to test. Builds are coroutines, which the tests run to their end with
 * QCoro::waitFor.
 */
#include "core/localization/app_locale_utils.h"
#include "core/localization/translation_loader.h"
#include "gen/translations.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The order is part of the contract: English comes first, and supportedLocales() is checked below
// against the same positions.
TEST(AppLocaleRegistry, HasThirtyValuesInOrder) {
    const auto& values = AppLocale::values();
    ASSERT_EQ(values.size(), 30u);
    EXPECT_EQ(values.front(), AppLocale::en);
    EXPECT_EQ(values[20], AppLocale::ptBr);
    EXPECT_EQ(values.back(), AppLocale::zhTw);
    const AppLocale ptBr = AppLocale::ptBr;
    EXPECT_EQ(ptBr.name(), u"ptBr"_s);
    EXPECT_EQ(ptBr.languageCode(), u"pt"_s);
    EXPECT_EQ(ptBr.countryCode(), u"BR"_s);
    EXPECT_TRUE(ptBr.scriptCode().isEmpty());
    // A tag joins language and country with an underscore, and the module name puts
    // "translations_" before that tag.
    EXPECT_EQ(ptBr.tag(), u"pt_BR"_s);
    EXPECT_EQ(ptBr.moduleName(), u"translations_pt_BR"_s);
    EXPECT_EQ(ptBr.toString(), u"AppLocale.ptBr"_s);
    EXPECT_EQ(AppLocale(AppLocale::en).tag(), u"en"_s);
    EXPECT_EQ(AppLocale::fromName(u"zhCn"), AppLocale::zhCn);
    // fromName() takes the enumerator's name and not the tag, so "zhCn" is found and "zh_CN" is
    // not.
    EXPECT_EQ(AppLocale::fromName(u"zh_CN"), std::nullopt);
    for (const AppLocale locale : values)
        EXPECT_EQ(AppLocale::fromName(locale.name()), locale);
}

struct DeviceCase {
    const char* tag;
    AppLocale expected;
};

// Lets each device tag run as a test of its own, so one wrong match does not hide the others.
class DeviceLocale : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceLocale, MatchesTheBestLanguage) {
    EXPECT_EQ(AppLocaleUtils::instance().findLocaleForTag(QString::fromLatin1(GetParam().tag)), GetParam().expected)
        << GetParam().tag;
}

// An exact match wins, as for zh_TW. Otherwise the language decides: pt_PT gives ptBr, and zh_HK
// gives zhCn. A language without texts falls to its country, so gn_BR gives ptBr, and with neither
// known, as in xx_QQ, the result is English. Hyphens work like underscores, the old code "in"
// means Indonesian, and an encoding or modifier such as ".UTF-8@euro" is ignored.
INSTANTIATE_TEST_SUITE_P(
    Matching, DeviceLocale,
    testing::Values(DeviceCase{"en_US", AppLocale::en}, DeviceCase{"de_AT", AppLocale::de},
                    DeviceCase{"fa_IR", AppLocale::fa}, DeviceCase{"pt_BR", AppLocale::ptBr},
                    DeviceCase{"pt_PT", AppLocale::ptBr}, DeviceCase{"pt", AppLocale::ptBr},
                    DeviceCase{"zh_TW", AppLocale::zhTw}, DeviceCase{"zh_CN", AppLocale::zhCn},
                    DeviceCase{"zh", AppLocale::zhCn}, DeviceCase{"zh_HK", AppLocale::zhCn},
                    DeviceCase{"zh-Hant-TW", AppLocale::zhTw}, DeviceCase{"gn_BR", AppLocale::ptBr},
                    DeviceCase{"xx_CN", AppLocale::zhCn}, DeviceCase{"xx_QQ", AppLocale::en},
                    DeviceCase{"xx", AppLocale::en}, DeviceCase{"in", AppLocale::id},
                    DeviceCase{"in-ID", AppLocale::id}, DeviceCase{"de_AT.UTF-8@euro", AppLocale::de},
                    DeviceCase{"", AppLocale::en}));

TEST(DeviceLocale, ScriptDefeatsTheExactMatch) {
    const auto& utils = AppLocaleUtils::instance();
    // Language, script and country are passed separately here, without a tag to parse, and the
    // country may be left out.
    EXPECT_EQ(utils.parseLocaleParts(u"zh", u"Hant", u"TW"), AppLocale::zhTw);
    EXPECT_EQ(utils.parseLocaleParts(u"zh", u"Hans"), AppLocale::zhCn);
    EXPECT_EQ(utils.parseLocaleParts(u"en", u"Latn", u"US"), AppLocale::en);
}

TEST(SupportedLocales, ListsEveryLanguageInOrder) {
    const QList<QLocale> locales = AppLocaleUtils::instance().supportedLocales();
    ASSERT_EQ(locales.size(), 30);
    EXPECT_EQ(locales.first().language(), QLocale::English);
    EXPECT_EQ(locales[20].language(), QLocale::Portuguese);
    EXPECT_EQ(locales[20].territory(), QLocale::Brazil);
    EXPECT_EQ(locales.last().language(), QLocale::Chinese);
    EXPECT_EQ(locales.last().territory(), QLocale::Taiwan);
}

TEST(BuildTranslations, EnglishNeedsNoModule) {
    // An empty span gives a loader that knows no modules, yet English must still build, and its
    // load count stays 0.
    TranslationLoader loader{std::span<const TranslationModule>()};
    const auto tree = QCoro::waitFor(loader.build(AppLocale::en));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->locale(), AppLocale::en);
    EXPECT_EQ(loader.loadCount(AppLocale::en), 0);
}

TEST(BuildTranslations, LoadsAModuleOnceAndBuildsANewTreeEachTime) {
    TranslationLoader loader;
    EXPECT_EQ(loader.loadCount(AppLocale::ru), 0);
    const auto first = QCoro::waitFor(loader.build(AppLocale::ru));
    const auto second = QCoro::waitFor(loader.build(AppLocale::ru));
    // Two builds share one loaded module, so the count stays at 1 although each call returns a
    // tree of its own.
    EXPECT_EQ(loader.loadCount(AppLocale::ru), 1);
    EXPECT_EQ(loader.loadCount(AppLocale::de), 0);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->locale(), AppLocale::ru);
    // The shipped Russian table is empty, so every key shows English.
    EXPECT_EQ(first->common().ok(), u"OK"_s);
    // The lookup by key reports just what the language itself supplies, so it is null where the
    // typed accessor above falls back to English.
    EXPECT_TRUE((*first)[u"common.ok"].isNull());
}

TEST(BuildTranslations, EveryLanguageHasItsModule) {
    for (const AppLocale locale : AppLocale::values()) {
        const auto tree = QCoro::waitFor(locale.build());
        ASSERT_TRUE(tree) << locale.toString().toStdString();
        EXPECT_EQ(tree->locale(), locale);
        // At most 1 and not exactly 1: English loads no module, and the shared loader may have
        // loaded a language before this test.
        EXPECT_LE(TranslationLoader::shared().loadCount(locale), 1);
    }
}

// QCoro::waitFor never returns when the awaited task throws, so the failure is caught inside a coroutine.
QCoro::Task<QString> loadError(TranslationLoader& loader, AppLocale locale) {
    // The loader is held by reference across co_await, so it must outlive the task. An empty
    // result means that the build succeeded.
    try {
        co_await loader.build(locale);
    } catch (const TranslationLoadError& error) {
        co_return QString::fromStdString(error.what());
    }
    co_return QString();
}

TEST(BuildTranslations, AMissingModuleFailsTheBuild) {
    TranslationLoader loader{std::span<const TranslationModule>()};
    // The message contains the locale's moduleName(), and a load that failed is not counted.
    EXPECT_EQ(QCoro::waitFor(loadError(loader, AppLocale::fa)), u"translation module translations_fa is not available"_s);
    EXPECT_EQ(loader.loadCount(AppLocale::fa), 0);
}

} // namespace
