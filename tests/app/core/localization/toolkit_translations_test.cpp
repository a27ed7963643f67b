/*
 * Switches the toolkit's own catalogue with ToolkitTranslations::install and reads the result back
 * through an ordinary Qt translation lookup. The installed translator belongs to the application
 * object, which all tests in the process share, so a QCoreApplication must exist and each test has
 * to leave English behind.
 */
#include "core/localization/app_locale.h"
#include "core/localization/toolkit_translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

QString cancelText() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

class ToolkitTranslationsTest : public ::testing::Test {
protected:
    // Runs after a skipped or failed test too, so a catalogue left by one test can't change the
    // texts another one reads.
    ~ToolkitTranslationsTest() override { ToolkitTranslations::install(QLocale(QLocale::English)); }

    void SetUp() override {
        // With no folders, value(0) gives an empty string and the check simply finds no file,
        // where indexing the list would be out of range.
        if (!QFileInfo::exists(ToolkitTranslations::defaultFolders().value(0) + QStringLiteral("/qtbase_de.qm")))
            GTEST_SKIP() << "Qt's translations are not installed (qt6-translations-l10n)";
    }
};

// Every language of the interface: its own catalogue where the toolkit has one, else the toolkit's English.
TEST_F(ToolkitTranslationsTest, loadsTheToolkitsTextsOfTheLanguageOrEnglish) {
    // An empty file name means that no catalogue is loaded. A null cancel text means that the row
    // asks just for something other than the English word.
    const struct {
        AppLocale::Value locale;
        const char* file;
        const char* cancel;
    } cases[] = {
        {AppLocale::de, "qtbase_de.qm", "Abbrechen"},
        {AppLocale::ptBr, "qtbase_pt_BR.qm", "Cancelar"},
        {AppLocale::zhTw, "qtbase_zh_TW.qm", nullptr},
        {AppLocale::fa, "qtbase_fa.qm", nullptr},
        {AppLocale::tk, "", "Cancel"},
        {AppLocale::en, "", "Cancel"},
    };
    // The rows share one application with no reset between them. Turkmen follows Persian, so its
    // "Cancel" also proves that the earlier catalogue was taken out.
    for (const auto& c : cases) {
        const QString file = ToolkitTranslations::install(AppLocale(c.locale).platformLocale());
        EXPECT_EQ(QFileInfo(file).fileName(), QString::fromLatin1(c.file)) << c.file;
        if (c.cancel) {
            EXPECT_EQ(cancelText(), QString::fromUtf8(c.cancel)) << c.file;
        } else {
            EXPECT_NE(cancelText(), QStringLiteral("Cancel")) << c.file;
        }
    }
}

// Two installs must leave one translator, and English must leave none. The count covers the
// application's whole object tree, so a QTranslator parented there by other code would break it.
TEST_F(ToolkitTranslationsTest, aLanguageChangeReplacesTheCatalogue) {
    ToolkitTranslations::install(QLocale(QStringLiteral("de")));
    ToolkitTranslations::install(QLocale(QStringLiteral("fr")));
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QTranslator*>().size(), 1);
    EXPECT_EQ(cancelText(), QStringLiteral("Annuler"));
    ToolkitTranslations::install(QLocale(QStringLiteral("en")));
    EXPECT_TRUE(QCoreApplication::instance()->findChildren<QTranslator*>().isEmpty());
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
}

} // namespace
