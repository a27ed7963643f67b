/*
 * Puts the new version dialog through the updater's states and checks which buttons, texts and
 * progress it shows for each. No download runs: a test opens the dialog, then writes a state
 * straight into the updater's notifier, and the dialog follows it through the shared container.
 * The one real action is Try again, which ends at the recording launcher because the install kind
 * has no file of its own. A second test saves pictures of the dialog in both themes.
 */
#include "core/theme/widget/material_style.h"
#include "features/app_update/widget/new_version_dialog.h"
#include "report_dialog_fixture.h"
#include "screenshots.h"
#include "task_probe.h"
#include "wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using namespace reports_test;
using namespace app_updater_state;

class NewVersion : public ::testing::Test {
protected:
    // The texts load asynchronously, so the constructor waits for them; a dialog built earlier
    // would have no translations to show. The kind linuxOther is what makes Try again open the
    // release page.
    NewVersion() {
        container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(platform::urlLauncherProvider, std::shared_ptr<platform::UrlLauncher>(launcher)),
            platform::overrideWithValue(installKindProvider, InstallKind::linuxOther), englishTexts()});
        auto texts = testsupport::probe(container->future(translationsProvider));
        EXPECT_TRUE(testsupport::waitUntil([&] { return texts->done; }));
    }
    // The theme outlives a single test, so the light one is put back for whichever test runs next.
    ~NewVersion() override { testsupport::applyTestTheme(false); }

    std::unique_ptr<NewVersionDialog> open(bool canIgnore) {
        RemoteVersionEntity release;
        release.version = u"1.5.0"_s;
        release.url = u"https://example.invalid/releases/v1.5.0"_s;
        // The changelog holds one picture in Markdown and one as raw HTML, because the dialog has
        // to drop both while keeping the plain text.
        release.changelog = u"- Faster start\n- **Reports** keep your servers private\n\n![shot](https://example.invalid/a.png)\n"
                            u"<img src=\"https://example.invalid/b.png\"> [notes](https://example.invalid/notes)"_s;
        auto dialog = std::make_unique<NewVersionDialog>(NewVersionDialogArgs{u"1.4.0"_s, release, canIgnore}, *container,
                                                         nullptr);
        dialog->show();
        return dialog;
    }
    // False for a missing button as well as for a hidden one. A widget counts as visible only when
    // its parents are shown too, so this is of use only after open() has shown the dialog.
    bool shown(QWidget* dialog, const char* name) {
        auto* button = dialog->findChild<QAbstractButton*>(QString::fromLatin1(name));
        return button && button->isVisible();
    }
    // Replaces the updater's state without going through update(), so each state can be shown on
    // its own and in any order.
    void set(AppUpdaterState state) { container->notifier(appUpdaterProvider).setState(std::move(state)); }

    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    std::shared_ptr<testsupport::RecordingLauncher> launcher = std::make_shared<testsupport::RecordingLauncher>();
    std::unique_ptr<platform::ProviderContainer> container;
};

TEST_F(NewVersion, buttonsFollowTheUpdater) {
    auto dialog = open(true);
    auto* stateLine = dialog->findChild<QLabel*>(u"stateLine"_s);
    EXPECT_TRUE(shown(dialog.get(), "ignore") && shown(dialog.get(), "later") && shown(dialog.get(), "updateNow"));
    // The notes without pictures or HTML.
    const QString notes = dialog->findChild<QTextBrowser*>(u"changelog"_s)->toPlainText();
    EXPECT_TRUE(notes.contains(u"Faster start"_s));
    EXPECT_FALSE(notes.contains(u"shot"_s));
    // The plain text cannot reveal a picture that has no alternative text, so the document's HTML
    // is searched as well.
    EXPECT_EQ(dialog->findChild<QTextBrowser*>(u"changelog"_s)->document()->toHtml().count(u"<img"_s), 0);

    set(Downloading{0.424});
    EXPECT_TRUE(shown(dialog.get(), "cancel"));
    EXPECT_FALSE(shown(dialog.get(), "updateNow") || shown(dialog.get(), "later"));
    // 0.424 is shown as a whole percentage, 42.
    EXPECT_EQ(stateLine->text(), u"Downloading… 42%"_s);
    // Escape does nothing while downloading.
    dialog->reject();
    // reject() is what Escape calls in a QDialog, so calling it directly tests the key's effect.
    EXPECT_TRUE(dialog->isVisible());
    set(Downloading{});
    EXPECT_EQ(stateLine->text(), u"Downloading…"_s);
    // Without a known fraction the bar has a maximum of 0, which Qt draws as a busy indicator.
    EXPECT_EQ(dialog->findChild<QProgressBar*>(u"progress"_s)->maximum(), 0);

    set(Installing{});
    EXPECT_EQ(stateLine->text(), u"Starting the installer…"_s);
    // Once the installer is starting there is nothing left to cancel, retry or put off.
    EXPECT_FALSE(shown(dialog.get(), "cancel") || shown(dialog.get(), "tryAgain") || shown(dialog.get(), "later"));

    set(Failed{std::make_exception_ptr(AppUpdaterError(u"Quillmarsh-Linux-x86_64.deb: SHA-256 verification failed; "
                                                       u"the update was not installed."_s))});
    EXPECT_TRUE(shown(dialog.get(), "openPage") && shown(dialog.get(), "tryAgain"));
    // The message carried by the exception follows the general sentence on a line of its own.
    EXPECT_EQ(stateLine->text(), u"The update could not be installed.\nQuillmarsh-Linux-x86_64.deb: SHA-256 "
                                 u"verification failed; the update was not installed."_s);
    testsupport::saveScreenshot(dialog.get(), u"new-version-failed-light"_s);
    // Try again on a copy without its own file: the release page opens.
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(u"tryAgain"_s), Qt::LeftButton);
    // The page is opened some time after the click, so the test waits for the launcher's record.
    ASSERT_TRUE(testsupport::waitUntil([&] { return launcher->opened.size() == 1; }));
    EXPECT_EQ(launcher->opened[0].toString(), u"https://example.invalid/releases/v1.5.0"_s);

    set(NeedsPermission{u"/tmp/x.deb"_s});
    EXPECT_TRUE(shown(dialog.get(), "later") && shown(dialog.get(), "tryAgain"));
    set(Idle{});
    dialog->reject();
    // Back in Idle the same reject() that was ignored during the download closes the dialog.
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(NewVersion, picturesLightAndDark) {
    for (const bool dark : {false, true}) {
        testsupport::applyTestTheme(dark);
        set(Idle{});
        // The container outlives each dialog, so without the return to Idle the dark pass would
        // open in the Downloading state left by the light one. The light picture shows a version
        // that can be ignored, the dark one a version that cannot.
        auto dialog = open(!dark);
        testsupport::readyForPicture(dialog.get());
        testsupport::saveScreenshot(dialog.get(), dark ? u"new-version-dark"_s : u"new-version-light"_s);
        set(Downloading{0.6});
        testsupport::readyForPicture(dialog.get());
        testsupport::saveScreenshot(dialog.get(), dark ? u"new-version-downloading-dark"_s : u"new-version-downloading-light"_s);
    }
}

} // namespace
