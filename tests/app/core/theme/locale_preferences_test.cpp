/*
 * Checks how a language choice is stored, read back and applied. A lookup table is checked first:
 * tag to display name and flag code. The fixture tests then put a FlakyStore behind a provider
 * container, read or change the language through localePreferencesProvider, and compare the
 * provider's value with the text under the "locale" key. The last test follows a change one step
 * further, into the tree of translated texts, which arrives later and so has to be waited for.
 */
#include "../preferences/preferences_test_support.h"
#include "core/localization/app_locale_names.h"
#include "core/localization/app_locale_utils.h"
#include "core/localization/locale_preferences.h"
#include "core/localization/translations_provider.h"
#include "core/logger/logging.h"
#include "core/preferences/store_write_error.h"
#include "gen/translations.h"
#include "task_probe.h"
#include "wait.h"

#include <gtest/gtest.h>

namespace {

using preftest::FlakyStore;

// Tags are matched whole, with no fallback to the bare language: "pt_BR" has a row but "pt" gives
// "Unknown" and an empty flag. "zh" and "zh_CN" are separate tags that share one name and flag.
// The flag is a country code, so it often differs from the language, as "fa" gives "ir".
TEST(LocaleNamesTest, everyTagHasItsNameAndFlag) {
    const struct {
        const char* tag;
        const char* name;
        const char* flag;
    } cases[] = {
        {"ar", "العربية", "sa"},     {"en", "English", "gb"},
        {"es", "Spanish", "es"},     {"fa", "فارسی", "ir"},
        {"fr", "Français", "fr"},    {"id", "Indonesian", "id"},
        {"ko", "한국어", "kr"},      {"nl", "Nederlands", "nl"},
        {"pt_BR", "Portuguese (Brazil)", "br"}, {"ru", "Русский", "ru"},
        {"tk", "Türkmençe", "tm"},   {"tr", "Türkçe", "tr"},
        {"zh", "中文 (中国)", "cn"}, {"zh_CN", "中文 (中国)", "cn"},
        {"zh_TW", "中文 (台湾)", "tw"}, {"be", "Беларуская", "by"},
        {"am", "አማርኛ", "et"},        {"ur", "اردو", "pk"},
        {"ps", "پښتو", "af"},        {"bn", "বাংলা", "bd"},
        {"uz", "Oʻzbekcha", "uz"},   {"az", "Azərbaycan dili", "az"},
        {"kk", "Қазақша", "kz"},     {"my", "မြန်မာဘာသာ", "mm"},
        {"ky", "Кыргызча", "kg"},    {"tg", "Тоҷикӣ", "tj"},
        {"hy", "Հայերեն", "am"},     {"uk", "Українська", "ua"},
        {"hi", "हिन्दी", "in"},       {"de", "Deutsch", "de"},
        {"it", "Italiano", "it"},    {"pt", "Unknown", ""},
        {"xx", "Unknown", ""},       {"", "Unknown", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localeNameForTag(QString::fromUtf8(c.tag)), QString::fromUtf8(c.name)) << c.tag;
        EXPECT_EQ(flagCountryCodeForTag(QString::fromUtf8(c.tag)), QString::fromUtf8(c.flag)) << c.tag;
    }
    // Every language of the app has a row of its own.
    for (const AppLocale locale : AppLocale::values())
        EXPECT_NE(localeName(locale), "Unknown") << locale.name().toStdString();
    // The enum overload has to reach the "pt_BR" row; a lookup by plain "pt" would give an empty
    // code.
    EXPECT_EQ(flagCountryCode(AppLocale::ptBr), "br");
}

class LocalePreferencesTest : public ::testing::Test {
protected:
    // Started before the test body, so that messages logged while a preference is read can be
    // found by logged(). A fixture is built for each test, so start() is called again each time.
    LocalePreferencesTest() { Logging::process().start(); }

    // Compares the whole message, so the expected text must match to the character, brackets
    // included.
    bool logged(const QString& message) {
        for (const auto& record : logRing().view(std::nullopt, LoggingLevel::severe)) {
            if (record.message == message)
                return true;
        }
        return false;
    }
};

// The store holds names such as "ptBr", not tags such as "pt_BR". A bare "zh" is read as zhCn, and
// a name that fits no language gives English and leaves an error in the log.
TEST_F(LocalePreferencesTest, storedNamesReadAsTheirLanguages) {
    const struct {
        const char* stored;
        AppLocale locale;
    } cases[] = {{"ptBr", AppLocale::ptBr}, {"zh", AppLocale::zhCn}, {"zhTw", AppLocale::zhTw},
                 {"en", AppLocale::en},     {"xx", AppLocale::en}};
    for (const auto& c : cases) {
        auto store = std::make_shared<FlakyStore>(
            QMap<QString, StoredValue>{{QStringLiteral("locale"), QString::fromUtf8(c.stored)}});
        // A new store and container for each row, so that a language already read for one row
        // cannot answer for the next.
        auto container = preftest::containerWith(store);
        EXPECT_EQ(container->read(localePreferencesProvider), c.locale) << c.stored;
        // The stored text stays as it was.
        EXPECT_EQ(store->getAs<QString>(QStringLiteral("locale")), QString::fromUtf8(c.stored));
    }
    EXPECT_TRUE(logged(QStringLiteral("error setting locale: [xx]")));
}

// Nothing stored: the language that best matches the device's locale, and nothing is written for it.
TEST_F(LocalePreferencesTest, aMissingChoiceReadsAsTheDeviceLocale) {
    auto store = std::make_shared<FlakyStore>(QMap<QString, StoredValue>{});
    auto container = preftest::containerWith(store);
    // The first of the system's UI languages decides; the system locale's name stands in when that
    // list is empty.
    const AppLocale device = AppLocaleUtils::instance().findLocaleForTag(
        QLocale::system().uiLanguages().value(0, QLocale::system().name()));
    EXPECT_EQ(container->read(localePreferencesProvider), device);
    EXPECT_EQ(device, AppLocaleUtils::instance().findDeviceLocale());
    EXPECT_FALSE(store->getAs<QString>(QStringLiteral("locale")));
}

// Two changes are made so that the rollback has a clear target. The store starts with "de", "fa"
// is accepted and "ru" is refused; ending on fa shows that the last accepted language returns, not
// the one read at the start.
TEST_F(LocalePreferencesTest, aRefusedWriteBringsThePreviousLanguageBack) {
    auto store = std::make_shared<FlakyStore>(QMap<QString, StoredValue>{{QStringLiteral("locale"), QStringLiteral("de")}});
    auto container = preftest::containerWith(store);
    auto& preferences = container->notifier(localePreferencesProvider);

    const auto stored = testsupport::probe(preferences.changeLocale(AppLocale::fa));
    // There is no wait here, so the change must have finished by the time probe() returns.
    ASSERT_TRUE(stored->done);
    EXPECT_FALSE(stored->exception);
    EXPECT_EQ(store->getAs<QString>(QStringLiteral("locale")), QStringLiteral("fa"));

    store->refuse = true;
    const auto refused = testsupport::probe(preferences.changeLocale(AppLocale::ru));
    ASSERT_TRUE(refused->done);
    EXPECT_THROW(std::rethrow_exception(refused->exception), StoreWriteError);
    EXPECT_EQ(container->read(localePreferencesProvider), AppLocale::fa);
}

TEST_F(LocalePreferencesTest, theTextTreeFollowsTheLanguage) {
    auto store = std::make_shared<FlakyStore>(QMap<QString, StoredValue>{{QStringLiteral("locale"), QStringLiteral("en")}});
    auto container = preftest::containerWith(store);
    // The callback is empty because the tree is read through the container; the subscription is
    // held until the test ends.
    auto listening = container->listen(translationsProvider, [](const auto&) {});
    // Must stop the test on failure, since the next line takes the value without asking whether
    // there is one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return container->read(translationsProvider).hasValue(); }));
    EXPECT_EQ(container->read(translationsProvider).value()->locale(), AppLocale::en);

    testsupport::probe(container->notifier(localePreferencesProvider).changeLocale(AppLocale::de));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto tree = container->read(translationsProvider);
        // Both parts are needed: the provider may have no value yet, or may still hold the English
        // tree from before the change.
        return tree.hasValue() && tree.value()->locale() == AppLocale::de;
    }));
}

} // namespace
