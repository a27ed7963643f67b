/*
 * Runs the application's shared dialogs over a test window and checks what they answer and what
 * they leave behind. A test starts a call on the dialog or bottom-sheet notifier, keeps a probe on
 * its task, presses buttons by object name and compares the probe's value. The container replaces
 * storage, clock, link launcher and translations, so opened links are recorded and stored choices
 * stay in memory. Two text helpers, for repairing links in consent texts and for choosing
 * deep-search texts, are tested without a window.
 */
#include "core/localization/app_locale.h"
#include "core/localization/locale_preferences.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/dialog/consent_markdown.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/dialog_route.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/theme/widget/busy_indicator.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/settings/data/config_options.h"
#include "plugins/clipboard.h"
#include "plugins/url_launcher.h"
#include "recording_launcher.h"
#include "screenshots.h"
#include "task_probe.h"
#include "top_dialog.h"
#include "wait.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

using testsupport::RecordingLauncher;

TEST(ConsentMarkdown, spacedLinksAreJoined) {
    const std::pair<const char*, const char*> cases[] = {
        {"[Terms] (https://a.example/t)", "[Terms](https://a.example/t)"},
        {"[Terms]\n(http://a.example/t)", "[Terms](http://a.example/t)"},
        {"[Terms]  \t (https://x)", "[Terms](https://x)"},
        {"[Terms](https://x)", "[Terms](https://x)"},       // already whole
        {"[a] (ftp://x)", "[a] (ftp://x)"},                 // only web targets
        {"[a] (see below)", "[a] (see below)"},             // not a link
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(repairMarkdownLinks(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(ConsentMarkdown, deepSearchTextsAreEnglishOrPersian) {
    // The first argument chooses English over Persian; the name is put into the message.
    const auto english = deepSearchTexts(true, u"Warp"_s);
    EXPECT_EQ(english.title, u"Keep searching?"_s);
    EXPECT_TRUE(english.message.startsWith(u"Warp looked for a way through"_s));
    const auto persian = deepSearchTexts(false, u"Warp"_s);
    // The direction is taken from the first strongly directed character, so the title is tested
    // and not the message, which starts with the Latin name.
    EXPECT_TRUE(persian.title.isRightToLeft());
    EXPECT_TRUE(persian.message.startsWith(u"Warp "_s));
    EXPECT_EQ(persian.deepSearch, u"جستجوی عمیق"_s);
}

// The real dialog views of the app over an offscreen window.
class SharedDialogs : public ::testing::Test {
protected:
    SharedDialogs() {
        // A static switch: it stays off for later tests in the same process too. A moving
        // indicator would make the pictures differ from run to run.
        BusyIndicator::setAnimated(false);
        testsupport::applyTestTheme(false);
        window->resize(900, 700);
        window->show();
        host = new DialogHost(container, appDialogViews(container), window.get());
    }
    // The theme outlives the fixture, so it is put back even when a failed ASSERT ends a test
    // early.
    ~SharedDialogs() override { testsupport::applyTestTheme(false); }

    QDialog* shown() { return testsupport::topDialog(host); }
    template <typename W> W* child(const char* name) { return testsupport::topDialogChild<W>(host, name); }
    void click(const char* name) { testsupport::clickInTopDialog(host, name, true); }
    // Pictures of the dialog on top, light and dark.
    void pictures(const char* name) {
        QDialog* view = shown();
        ASSERT_NE(view, nullptr);
        for (const bool dark : {false, true}) {
            testsupport::applyTestTheme(dark);
            // Fits the dialog to its contents again after the theme change, before the events are
            // handled and the picture is taken.
            view->adjustSize();
            QCoreApplication::processEvents();
            testsupport::saveScreenshot(view, u"dialog-"_s + QString::fromLatin1(name) + (dark ? u"-dark"_s : u"-light"_s));
        }
        testsupport::applyTestTheme(false);
    }

    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    // Read through this by the override below, so the value at the time the provider is evaluated
    // is the one that counts.
    bool experimental = true;
    platform::ProviderContainer container{
        {
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWithValue(platform::urlLauncherProvider,
                                        std::shared_ptr<platform::UrlLauncher>(launcher)),
            platform::overrideWith(ConfigOptions::hasExperimentalFeatures,
                                   [this](platform::Ref&) { return experimental; }),
            platform::overrideWith(translationsProvider,
                                   [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   }),
        },
        clock};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    DialogHost* host = nullptr;
    DialogNotifier& dialogs() { return container.notifier(dialogNotifierProvider); }
};

TEST_F(SharedDialogs, confirmationAnswersByItsButtons) {
    struct Case {
        const char* press; // a button, or null for Escape
        bool answer;
    };
    // Escape must answer like Cancel: both end the task with false rather than leave it open.
    for (const Case c : {Case{"yes", true}, Case{"cancel", false}, Case{nullptr, false}}) {
        const auto answer = testsupport::probe(
            dialogs().showConfirmation(u"Delete profile"_s, u"Delete this profile? You can’t undo this."_s,
                                       Glyph::deleteOutline, u"Delete"_s));
        ASSERT_NE(shown(), nullptr);
        EXPECT_EQ(child<QLabel>("title")->text(), u"Delete profile"_s);
        EXPECT_EQ(child<QPushButton>("yes")->text(), u"Delete"_s);
        EXPECT_EQ(child<QPushButton>("cancel")->text(), u"Cancel"_s);
        if (c.press && c.answer)
            pictures("confirmation");
        if (c.press)
            click(c.press);
        else
            QTest::keyClick(shown(), Qt::Key_Escape);
        ASSERT_TRUE(answer->done);
        EXPECT_EQ(answer->value, c.answer) << (c.press ? c.press : "Escape");
    }
    // Without a positive label, OK.
    const auto plain = testsupport::probe(dialogs().showConfirmation(u"t"_s, u"m"_s));
    EXPECT_EQ(child<QPushButton>("yes")->text(), u"OK"_s);
    // No glyph was given either, so the icon label does not exist and the lookup gives null.
    EXPECT_EQ(child<QLabel>("icon"), nullptr);
    click("yes");
    EXPECT_EQ(plain->value, true);
}

TEST_F(SharedDialogs, anImportLinkFromOutsideAsksFirst) {
    auto& sheets = container.notifier(bottomSheetsNotifierProvider);
    // The call asks through the same dialog host before it opens its sheet, so the confirmation is
    // found as the top dialog.
    const auto done = testsupport::probe(sheets.showAddProfile(u"https://sub.example.org/s/abc"_s, true));
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->objectName(), u"confirmationDialog"_s);
    EXPECT_EQ(child<QLabel>("title")->text(), u"Add profile?"_s);
    EXPECT_TRUE(child<QLabel>("message")->text().contains(u"sub.example.org"_s));
    pictures("add-profile-confirmation");
    click("cancel");
    // The sheet call goes on only after the dialog has answered, so its end is polled for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return done->done; }));
    EXPECT_EQ(shown(), nullptr); // "no": no sheet
}

TEST_F(SharedDialogs, vpnAdminWaitingShowsUntilTheInstallEndsAndBackCancels) {
    // The installation ends first: the dialog goes and its answer comes through.
    auto gate = std::make_shared<DialogRoute>();
    // gate plays the installation: the task waits on closed() and ends when the test calls
    // complete(). The value passed to complete() is not used; the answer is the true returned
    // here.
    const auto installed = testsupport::probe(dialogs().runWhileVpnAdminWaiting([gate]() -> QCoro::Task<bool> {
        // The captured pointer is used only before the wait. Captures live in the lambda object
        // and not in the coroutine's frame, so they may be gone afterwards; closing is a local and
        // stays.
        auto closing = gate->closed();
        co_await closing;
        co_return true;
    }));
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->objectName(), u"vpnAdminBgServiceDialog"_s);
    EXPECT_EQ(child<QLabel>("title")->text(), u"Waiting for administrator permission"_s);
    ASSERT_NE(child<BusyIndicator>("progress"), nullptr);
    pictures("vpn-admin-waiting");
    QTest::keyClick(shown(), Qt::Key_Escape); // only Back closes it
    EXPECT_NE(shown(), nullptr);
    gate->complete(std::any());
    ASSERT_TRUE(testsupport::waitUntil([&] { return installed->done; }));
    EXPECT_EQ(installed->value, true);
    EXPECT_EQ(shown(), nullptr);

    // Back answers false at once; the installation runs on.
    auto never = std::make_shared<DialogRoute>();
    // Here the installation is still waiting when Back is pressed, so the false can only come from
    // the button.
    const auto cancelled = testsupport::probe(dialogs().runWhileVpnAdminWaiting([never]() -> QCoro::Task<bool> {
        auto closing = never->closed();
        co_await closing;
        co_return true;
    }));
    click("back");
    ASSERT_TRUE(testsupport::waitUntil([&] { return cancelled->done; }));
    EXPECT_EQ(cancelled->value, false);
    // Releases the waiting coroutine, so that it runs to its end and is not left suspended.
    never->complete(std::any());
}

TEST_F(SharedDialogs, closingChoiceStartsOnTheCurrentRow) {
    const auto chosen = testsupport::probe(dialogs().showActionAtClosing(ActionsAtClosing::hide));
    ASSERT_NE(shown(), nullptr);
    EXPECT_TRUE(child<QRadioButton>("hide")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("ask")->isChecked());
    EXPECT_EQ(child<QRadioButton>("ask")->text(), u"Ask each time"_s);
    pictures("actions-at-closing");
    // Arrows move the focus only; a click chooses.
    QTest::keyClick(child<QRadioButton>("hide"), Qt::Key_Down);
    EXPECT_FALSE(chosen->done);
    // Choosing a row is the answer; there is no OK to press afterwards.
    click("exit");
    ASSERT_TRUE(chosen->done);
    EXPECT_EQ(chosen->value, ActionsAtClosing::exit);
}

TEST_F(SharedDialogs, deepSearchSpeaksEnglishOrPersian) {
    const auto english = testsupport::probe(dialogs().showDeepSearch(u"Warp"_s));
    EXPECT_EQ(child<QLabel>("title")->text(), u"Keep searching?"_s);
    pictures("deep-search");
    click("deepSearch");
    EXPECT_EQ(english->value, true);

    // German has no deep-search text of its own and gets the Persian one. The change must be
    // complete before the dialog is asked for, so its task is waited for first.
    const auto german = testsupport::probe(container.notifier(localePreferencesProvider).changeLocale(AppLocale::de));
    ASSERT_TRUE(testsupport::waitUntil([&] { return german->done; }));
    const auto persian = testsupport::probe(dialogs().showDeepSearch(u"Warp"_s));
    EXPECT_TRUE(child<QLabel>("title")->text().isRightToLeft());
    // Besides the text, the dialog itself is laid out from right to left.
    EXPECT_EQ(shown()->layoutDirection(), Qt::RightToLeft);
    pictures("deep-search-persian");
    click("notNow");
    EXPECT_EQ(persian->value, false);
}

TEST_F(SharedDialogs, freeProfileConsentRendersRepairedLinks) {
    // Markdown wants "(" right after "]", so this link, broken by a newline, is joined to its text
    // only through the repair.
    const auto answer = testsupport::probe(dialogs().showFreeProfileConsent(
        u"Free profile"_s, u"Read the **rules** first.\n\nBy continuing you accept the [terms]\n(https://free.example/terms)."_s));
    auto* consent = child<QTextBrowser>("consent");
    ASSERT_NE(consent, nullptr);
    EXPECT_TRUE(consent->toHtml().contains(u"href=\"https://free.example/terms\""_s));
    pictures("free-profile-consent");
    // The signal is emitted directly, which spares finding the link's place in the rendered text.
    // Opening it does not answer the dialog; the continue button still has to be pressed.
    Q_EMIT consent->anchorClicked(QUrl(u"https://free.example/terms"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return launcher->opened.size() == 1; }));
    click("continue");
    EXPECT_EQ(answer->value, true);
}

TEST_F(SharedDialogs, experimentalNoticeOptOutIsStoredAndHonoured) {
    const auto first = testsupport::probe(dialogs().showExperimentalFeatureNotice());
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(child<QPushButton>("cancel")->text(), u"CANCEL"_s);
    pictures("experimental-notice");
    click("dontShowAgain");
    // The opt-out is stored by its own click, before the connect button is pressed. It is polled
    // until the provider shows it, because the second call below depends on it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return container.read(disableExperimentalFeatureNoticeProvider); }));
    click("connect");
    EXPECT_EQ(first->value, true);
    // Not shown again: true at once.
    const auto second = testsupport::probe(dialogs().showExperimentalFeatureNotice());
    ASSERT_TRUE(second->done);
    EXPECT_EQ(second->value, true);
    EXPECT_EQ(shown(), nullptr);
}

TEST_F(SharedDialogs, noActiveProfileOpensTheBotAndStays) {
    const auto closed = testsupport::probe(dialogs().showNoActiveProfile());
    EXPECT_EQ(child<QLabel>("title")->text(), u"Choose a profile"_s);
    pictures("no-active-profile");
    // The launcher records one opened link and the dialog stays; the task ends with the click on
    // ok.
    click("openBot");
    ASSERT_TRUE(testsupport::waitUntil([&] { return launcher->opened.size() == 1; }));
    EXPECT_NE(shown(), nullptr);
    click("ok");
    EXPECT_TRUE(closed->done);
}

} // namespace
