/*
 * Drives the about page with simulated clicks, inside a provider container whose store, links,
 * clipboard, release feed, connection and clock are replaced by test objects. mount builds the
 * container and then the page on it, and the tests wait for provider state to arrive before they
 * click or compare. The fixture shares its fakes with the container, so a test can set answers and
 * read counts while the page is using them. A test that mounts again has to drop the page before
 * the container it was built on.
 */
#include "core/app_info/app_info_provider.h"
#include "core/directories/app_directories.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/about/widget/about_page.h"
#include "features/app/start_of_run_checks.h"
#include "features/app_update/data/app_update_repository.h"
#include "features/app_update/notifier/app_update_notifier.h"
#include "features/connection/notifier/connection_notifier.h"
#include "task_probe.h"
#include "core/notification/app_scaffold_messenger_key.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "plugins/clipboard.h"
#include "plugins/url_launcher.h"
#include "top_dialog.h"
#include "memory_clipboard.h"
#include "recording_launcher.h"
#include "screenshots.h"
#include "wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Read by FixedAppInfo::build, which the container runs through a factory that has no link to the
// fixture. mount must set it before the page asks for the app information, because the value is
// copied into the entity at that moment.
Release channel = Release::general;

class FixedAppInfo : public AppInfo {
public:
    QCoro::Task<AppInfoEntity> build(platform::Ref) override {
        AppInfoEntity info;
        info.name = u"Quillmarsh"_s;
        // The installed version that the update test measures against: a feed answer of 1.4.0
        // counts as current and 1.5.0 as newer.
        info.version = u"1.4.0"_s;
        info.buildNumber = u"140"_s;
        info.release = channel;
        info.operatingSystem = u"linux"_s;
        co_return info;
    }
};

class AboutChecks final : public StartOfRunChecks {
public:
    QCoro::Task<void> checkCrashReport() override { co_return; }
    QCoro::Task<void> checkUpdate() override {
        ++updates;
        co_return;
    }
    int updates = 0;
};

// The release feed without a network: counts the checks and answers with the release set by the test.
class FakeRepository final : public AppUpdateRepository {
public:
    QCoro::Task<platform::Result<RemoteVersionEntity, AppUpdateFailure>> getLatestVersion(bool) override {
        // Counted before the answer is chosen, so failed checks count as well. With no release
        // set, the caller gets an error value and not an exception.
        ++checks;
        if (!release)
            co_return std::unexpected(AppUpdateFailure(AppUpdateUnexpectedFailure()));
        co_return *release;
    }
    int checks = 0;
    std::optional<RemoteVersionEntity> release;
};

// The report dialog follows the connection; here it is down and stays so.
class QuietConnection final : public ConnectionNotifier {
public:
    QCoro::Task<ConnectionStatus> build(platform::Ref) override { co_return ConnectionStatus(Disconnected{}); }
};

class ToastRecorder final : public ScaffoldMessenger {
public:
    // Keeps the type next to the message, because the tests tell success from error by it. The
    // optional action is not recorded.
    void showAppSnackBar(const QString& message, std::optional<ToastAction>, NotificationType type) override {
        toasts.append({type, message});
    }
    QList<std::pair<NotificationType, QString>> toasts;
};

using AboutClipboard = testsupport::MemoryClipboard;

using testsupport::RecordingLauncher;

class About : public ::testing::Test {
protected:
    // Each call makes a new container but hands it the same store and fakes, so stored preferences
    // and counts carry over from one mount to the next. An earlier page must be gone by then,
    // since the assignment to container destroys the old one.
    std::unique_ptr<AboutPage> mount(Release release) {
        channel = release;
        // The store is given as finished data, so reading preferences waits for nothing. The app
        // information and the translations are still built by coroutines, so the page may be
        // showing before they have arrived.
        container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWith(appInfoProvider, [] { return std::make_unique<FixedAppInfo>(); }),
            platform::overrideWithValue(platformFoldersProvider, PlatformFolders{dir.path(), dir.path(), dir.path()}),
            platform::overrideWithValue(platform::urlLauncherProvider,
                                        std::shared_ptr<platform::UrlLauncher>(launcher)),
            platform::overrideWithValue(platform::clipboardProvider, std::shared_ptr<platform::Clipboard>(clipboard)),
            platform::overrideWithValue(startOfRunChecksProvider, std::shared_ptr<StartOfRunChecks>(checks)),
            platform::overrideWithValue(appUpdateRepositoryProvider, std::shared_ptr<AppUpdateRepository>(repository)),
            platform::overrideWith(connectionNotifierProvider, [] { return std::make_unique<QuietConnection>(); }),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWith(translationsProvider,
                                   [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       // The language is fixed to English because the tests
                                       // compare toast messages word for word.
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   })});
        auto page = std::make_unique<AboutPage>(*container);
        page->resize(720, 760);
        page->show();
        return page;
    }
    template <typename W> static W* child(QWidget* page, const char* name) {
        // Both the object name and the widget type must match, otherwise findChild gives null.
        return page->findChild<W*>(QString::fromLatin1(name));
    }

    QTemporaryDir dir;
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<AboutClipboard> clipboard = std::make_shared<AboutClipboard>();
    std::shared_ptr<AboutChecks> checks = std::make_shared<AboutChecks>();
    std::shared_ptr<FakeRepository> repository = std::make_shared<FakeRepository>();
    // Declared last and so destroyed first, while the clock it holds by address and the temporary
    // folder still exist.
    std::unique_ptr<platform::ProviderContainer> container;
};

TEST_F(About, updateRowsOnlyOnTheGeneralChannel) {
    struct Case {
        Release release;
        bool rows;
    };
    for (const Case c : {Case{Release::general, true}, Case{Release::googlePlay, false},
                         Case{Release::microsoftStore, false}}) {
        auto page = mount(c.release);
        // The release arrives in the same entity as the version, so the filled label is the sign
        // that the channel is known. A false from showsUpdateRows alone could also mean that it
        // isn't known yet.
        ASSERT_TRUE(testsupport::waitUntil([&] { return child<QLabel>(page.get(), "version")->text().contains(u"1.4.0"_s); }));
        EXPECT_EQ(page->showsUpdateRows(), c.rows) << releaseName(c.release).toStdString();
        // The working directory row is always there.
        EXPECT_TRUE(child<QAbstractButton>(page.get(), "openWorkingDir")->isVisible());
        page.reset();
        container.reset();
    }
}

TEST_F(About, rowsDoWhatTheySay) {
    for (const bool dark : {false, true}) {
        // Set before the page is built so that it starts in the right theme. The loop ends on
        // dark, and as the call isn't tied to a page, light is put back afterwards.
        testsupport::applyTestTheme(dark);
        auto page = mount(Release::general);
        ASSERT_TRUE(testsupport::waitUntil([&] { return page->showsUpdateRows(); }));
        testsupport::readyForPicture(page.get());
        testsupport::saveScreenshot(page.get(), dark ? u"about-dark"_s : u"about-light"_s);
        page.reset();
        container.reset();
    }
    testsupport::applyTestTheme(false);

    auto page = mount(Release::general);
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->showsUpdateRows(); }));
    QTest::mouseClick(child<QAbstractButton>(page.get(), "checkForUpdate"), Qt::LeftButton);
    // The same repository served the two mounts in the loop above, so a total of exactly 1 also
    // shows that opening the page makes no check by itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return repository->checks == 1; }));

    QTest::mouseClick(child<QAbstractButton>(page.get(), "betaUpdates"), Qt::LeftButton);
    // Read from the container and not from the widget, so the click must have changed the
    // preference itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return container->read(Preferences::betaUpdates); }));

    // The folders are worked out asynchronously. The click waits for them so that there is a path
    // to open.
    ASSERT_TRUE(testsupport::waitUntil([&] { return container->read(appDirectoriesProvider).valueOrNull() != nullptr; }));
    QTest::mouseClick(child<QAbstractButton>(page.get(), "openWorkingDir"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return launcher->opened.size() == 1; }));
    // The working directory goes through the same launcher as web links, as a file URL. The terms
    // link then becomes the second entry of the same list.
    EXPECT_TRUE(launcher->opened.front().isLocalFile());

    QTest::mouseClick(child<QAbstractButton>(page.get(), "termsAndConditions"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return launcher->opened.size() == 2; }));
    // The fragment tells which link was opened without binding the test to the rest of the
    // address.
    EXPECT_EQ(launcher->opened.last().fragment(), u"terms"_s);
}

// Mended: with no browser a link did nothing visible; now it is copied and a toast says so.
TEST_F(About, aLinkNoBrowserOpensIsCopiedAndSaidSo) {
    launcher->opens = false;
    auto page = mount(Release::general);
    ToastRecorder toasts;
    // The recorder is a local object passed by address, while the container belongs to the fixture
    // and outlives the test body. It is therefore detached again at the end.
    container->read(appScaffoldMessengerKeyProvider)->attach(&toasts);
    QTest::mouseClick(child<QAbstractButton>(page.get(), "termsAndConditions"), Qt::LeftButton);
    // The toast claims that the link was copied, so the copy has to be there as soon as the toast
    // is; the clipboard is compared without a further wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !toasts.toasts.isEmpty(); }));
    // The launcher records the attempt even though it refuses it, which supplies the link that the
    // clipboard and the toast are compared with.
    ASSERT_EQ(launcher->opened.size(), 1);
    const QString link = launcher->opened.front().toString();
    EXPECT_EQ(clipboard->content, std::optional(link));
    EXPECT_EQ(toasts.toasts.front(),
              std::pair(NotificationType::error, QString(u"No browser could be opened. The link was copied: "_s + link)));
    container->read(appScaffoldMessengerKeyProvider)->detach(&toasts);
}

// Every outcome of a check, also of one started elsewhere, gets its answer while the page is shown.
TEST_F(About, reactsToTheOutcomeOfEveryCheck) {
    auto page = mount(Release::general);
    ToastRecorder toasts;
    container->read(appScaffoldMessengerKeyProvider)->attach(&toasts);
    // Declared after the page it is given, so it is destroyed before it.
    DialogHost host(*container, appDialogViews(*container), page.get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->showsUpdateRows(); }));
    // Runs the check through the notifier and not through the page's button, since the page must
    // also react to checks it didn't start. The probe tells when the task has ended, and draining
    // the events lets queued reactions run before the toasts are counted.
    const auto check = [&] {
        auto probe = testsupport::probe(container->notifier(appUpdateNotifierProvider).check());
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        testsupport::drainEvents();
    };

    repository->release = RemoteVersionEntity{u"1.4.0"_s, {}, u"v1.4.0"_s, false, u"https://example.invalid/r"_s,
                                              QDateTime::currentDateTimeUtc(), Environment::prod, {}, std::nullopt};
    check();
    ASSERT_EQ(toasts.toasts.size(), 1);
    EXPECT_EQ(toasts.toasts[0], std::pair(NotificationType::success, u"You\u2019re using the latest version"_s));

    // Without a release the repository answers with a failure. The toast list keeps growing over
    // the test, so this outcome is its second entry.
    repository->release.reset();
    check();
    ASSERT_EQ(toasts.toasts.size(), 2);
    EXPECT_EQ(toasts.toasts[1].first, NotificationType::error);

    // A newer release: the update dialog, without the choice to ignore it.
    repository->release = RemoteVersionEntity{u"1.5.0"_s, {}, u"v1.5.0"_s, false, u"https://example.invalid/r"_s,
                                              QDateTime::currentDateTimeUtc(), Environment::prod, {}, u"- faster"_s};
    check();
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::topDialog(&host) != nullptr; }));
    EXPECT_EQ(testsupport::topDialog(&host)->objectName(), u"newVersionDialog"_s);
    EXPECT_FALSE(testsupport::topDialogChild<QAbstractButton>(&host, "ignore")->isVisible());
    EXPECT_TRUE(testsupport::topDialogChild<QAbstractButton>(&host, "updateNow")->isVisible());
    testsupport::clickInTopDialog(&host, "later", false);
    // The dialog must be gone before the next click. Otherwise the wait for the report dialog
    // would be met at once by this one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::topDialog(&host) == nullptr; }));

    // "Report a problem" opens the report.
    QTest::mouseClick(child<QAbstractButton>(page.get(), "reportProblem"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::topDialog(&host) != nullptr; }));
    EXPECT_EQ(testsupport::topDialog(&host)->objectName(), u"reportProblemDialog"_s);
    testsupport::topDialog(&host)->reject();
    container->read(appScaffoldMessengerKeyProvider)->detach(&toasts);
}

} // namespace
