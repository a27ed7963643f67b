/*
 * Runs the whole application root on test objects: a store filled with chosen preferences, a clock
 * moved by hand, a full battery, counted start-of-run checks and a core that refuses to work.
 * mount builds the container and then the root on it, and testPage gives each route a label that
 * carries its name, so that shown can tell which route is visible. Start-up and navigation finish
 * through the event loop, so the tests wait for a page before they act on it.
 */
#include "async/behavior_subject.h"
#include "core/localization/locale_preferences.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/adaptive_layout/my_adaptive_layout.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/theme/theme_preferences.h"
#include "core/theme/platform_brightness.h"
#include "core/utils/clock_provider.h"
#include "core/utils/system_battery_monitor.h"
#include "core/widget/native_splash.h"
#include "fake_clock.h"
#include "features/app/app.h"
#include "features/app/start_of_run_checks.h"
#include "features/connection/data/connection_core.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "korvanecore/korvane_core_service_provider.h"
#include "screenshots.h"
#include "task_probe.h"
#include "wait.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class QuietBattery : public BatteryMonitor {
public:
    QCoro::Task<BatteryState> batteryState() override { co_return BatteryState::full; }
    QCoro::Task<std::optional<int>> batteryLevel() override { co_return 100; }
    platform::Stream<BatteryState> stateChanges() override { return changes.stream(); }
    // Nothing is put into this subject, so the battery reports no change during a test.
    platform::BehaviorSubject<BatteryState> changes;
};

// A core that stays stopped and refuses every call: the shell shows the connection without one.
class StoppedCore final : public ConnectionCore {
public:
    // Returns a callable, so the refusal is made only when the caller runs the task. The lambda
    // captures nothing, which matters for a coroutine: captures live in the lambda object, not in
    // the coroutine frame, and could be gone when it resumes.
    template <typename T> static Task<T> refused() {
        return []() -> QCoro::Task<platform::Result<T, QString>> { co_return std::unexpected(QStringLiteral("no core")); };
    }
    Task<Unit> setup() override { return refused<Unit>(); }
    Task<Unit> changeOptions(SingboxConfigOption) override { return refused<Unit>(); }
    // Has its own failure type, so it can't use refused and wraps the same message in a
    // ConnectionFailure.
    Task<Unit, ConnectionFailure> start(QString, QString, bool) override {
        return []() -> QCoro::Task<platform::Result<Unit, ConnectionFailure>> {
            co_return std::unexpected(ConnectionFailure(
                UnexpectedConnectionFailure(std::make_exception_ptr(std::runtime_error("no core")))));
        };
    }
    Task<Unit> reload(QString, QString, bool) override { return refused<Unit>(); }
    Task<Unit> stop() override { return refused<Unit>(); }
    platform::Stream<CoreStatus> watchStatus() override { return status.stream(); }
    bool tunnelService() const override { return false; }
    bool serviceReady() const override { return false; }
    QCoro::Task<void> installAdminBgService() override { co_return; }
    QCoro::Task<void> stopInterface() override { co_return; }

    // Starts with a value, so a new listener learns at once that the core is stopped.
    platform::BehaviorSubject<CoreStatus> status{CoreStatus::stopped()};
};

class CountingChecks : public StartOfRunChecks {
public:
    int crashReports = 0;
    int updates = 0;
    QCoro::Task<void> checkCrashReport() override {
        ++crashReports;
        co_return;
    }
    QCoro::Task<void> checkUpdate() override {
        ++updates;
        co_return;
    }
};

// A page that shows its route's name.
QWidget* testPage(const platform::RouteState& state) {
    auto* page = new QLabel(state.name);
    // The object name is what shown reads back, so it must be the bare route name.
    page->setObjectName(state.name);
    page->setAlignment(Qt::AlignCenter);
    return page;
}

class AppShell : public ::testing::Test {
protected:
    // A static switch that outlasts the fixture. It is set for each test here, and the one test
    // that turns animations on turns them off again.
    AppShell() { App::setAnimationsEnabled(false); }

    // Stores a finished intro and reports an existing profile, the state in which the tests expect
    // home as the first page. The container is replaced before the root, so a test that mounts
    // twice must reset app first; the old root would otherwise lose its container while alive.
    void mount(const char* themeMode = "light", const char* locale = "en") {
        auto store = std::make_shared<MemoryKeyValueStore>(QMap<QString, StoredValue>{
            {QStringLiteral("intro_completed"), StoredValue(true)},
            {QStringLiteral("theme_mode"), StoredValue(QString::fromLatin1(themeMode))},
            {QStringLiteral("locale"), StoredValue(QString::fromLatin1(locale))}});
        container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(hasAnyProfileProvider, platform::AsyncValue<bool>::data(true)),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWithValue(batteryMonitorProvider,
                                        std::shared_ptr<BatteryMonitor>(std::make_shared<QuietBattery>())),
            platform::overrideWithValue(startOfRunChecksProvider, std::shared_ptr<StartOfRunChecks>(checks)),
            // No core service in these tests: resuming has nothing to set up, and the connection sees a core
            // that stays stopped.
            platform::overrideWithValue(korvaneCoreServiceProvider, std::shared_ptr<KorvaneCoreService>()),
            platform::overrideWithValue(connectionCoreProvider,
                                        std::shared_ptr<ConnectionCore>(std::make_shared<StoppedCore>()))});
        app = std::make_unique<App>(*container, splash, testPage);
    }

    platform::Router& router() { return *container->read(appRouterNotifierProvider); }
    QString shown() {
        auto* page = app->shell()->routerView()->currentPage();
        // There may be no page yet while the root starts. The empty name then lets showing go on
        // polling.
        return page ? page->objectName() : QString();
    }
    bool showing(const char* name) {
        return testsupport::waitUntil([&] { return shown() == QString::fromLatin1(name); });
    }
    // Sent to the current page and not to the shell, so the key press has to reach the shell's
    // handling from where the focus of a real user would be.
    void backKey() { QTest::keyClick(app->shell()->routerView()->currentPage(), Qt::Key_Left, Qt::AltModifier); }

    testsupport::FakeClock clock;
    std::shared_ptr<CountingChecks> checks = std::make_shared<CountingChecks>();
    SplashState splash;
    std::unique_ptr<platform::ProviderContainer> container;
    // Declared after the container, the splash state and the clock, so it is destroyed before
    // them.
    std::unique_ptr<App> app;
};

TEST_F(AppShell, showsTheBranchesAfterTheSplashAndHandlesBack) {
    mount();
    app->resize(1000, 700);
    app->show();
    ASSERT_TRUE(showing("home"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return splash.isRemoved(); }));
    // The frame is the current branch alone: no tab bar or rail beside it.
    EXPECT_EQ(app->shell()->routerView()->geometry(), app->shell()->rect());
    EXPECT_EQ(router().branchCount(), 5);

    // Going to settings switches the branch, while general is then pushed on top of it. That is
    // why the first step back returns to settings and the second to home.
    testsupport::probe(router().goNamed(QStringLiteral("settings")));
    ASSERT_TRUE(showing("settings"));
    EXPECT_EQ(router().currentBranch(), 2);
    testsupport::probe(router().pushNamed(QStringLiteral("general")));
    ASSERT_TRUE(showing("general"));

    // Back pops the sub-page, then leaves settings for home, then asks to leave the application.
    QSignalSpy leave(app->shell(), &MyAdaptiveLayout::leaveRequested);
    backKey();
    ASSERT_TRUE(showing("settings"));
    backKey();
    ASSERT_TRUE(showing("home"));
    EXPECT_EQ(router().currentBranch(), 0);
    EXPECT_EQ(leave.count(), 0);
    backKey();
    EXPECT_EQ(leave.count(), 1);
    EXPECT_EQ(shown(), QStringLiteral("home"));
}

TEST_F(AppShell, aNarrowWindowGetsTheMobileTable) {
    mount();
    app->resize(1000, 700);
    app->show();
    ASSERT_TRUE(showing("home"));
    app->resize(500, 700);
    // The route table is swapped while the root is running, from 5 branches to 2. In the narrow
    // table logs lies below settings, as its location shows.
    ASSERT_TRUE(testsupport::waitUntil([&] { return router().branchCount() == 2; }));
    testsupport::probe(router().goNamed(QStringLiteral("logs")));
    ASSERT_TRUE(showing("logs"));
    EXPECT_EQ(router().location(), QStringLiteral("/settings/logs"));
}

TEST_F(AppShell, runsTheStartOfRunChecksOnTime) {
    mount();
    EXPECT_EQ(checks->crashReports, 0);
    app->resize(1000, 700);
    app->show();
    // The crash report check belongs to showing the root: the count is still 0 after mount alone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return checks->crashReports == 1; }));
    // The update check is due after 20 s. 19,999 ms are not enough, and the one millisecond that
    // follows completes them.
    clock.advance(19999ms);
    EXPECT_EQ(checks->updates, 0);
    clock.advance(1ms);
    EXPECT_EQ(checks->updates, 1);
    EXPECT_TRUE(app->lifecycleState().has_value());

    // A root that goes before its 20 s takes the timer with it.
    app.reset();
    mount();
    app.reset();
    clock.advance(20s);
    // Both mounts share the same checks object, so a timer left over from the second root would
    // raise the count to 2.
    EXPECT_EQ(checks->updates, 1);
}

TEST_F(AppShell, blackIsShownAsDarkAndFontsFollowTheLanguage) {
    mount("black");
    EXPECT_EQ(app->activeTheme().scaffoldBackground, QColor::fromRgba(0xFF000000));
    EXPECT_EQ(app->activeTheme().fontFamily, QStringLiteral("Noto Sans"));
}

// A stored dark theme is the first palette: the splash over the root is painted dark from its first frame, with
// no fade from a light one.
TEST_F(AppShell, aDarkThemeIsDarkFromTheFirstFrame) {
    // With animations off a fade could not be seen at all, so this test needs them on. The
    // destructor below turns them off however the test ends.
    App::setAnimationsEnabled(true);
    const struct Restore {
        ~Restore() { App::setAnimationsEnabled(false); }
    } restore;
    // Starts from the light palette, so that the dark one can only come from mounting the root.
    QApplication::setPalette(AppTheme{}.lightTheme().palette);
    mount("dark");
    EXPECT_EQ(platformBrightness(), Brightness::dark);
    SplashView splashView;
    splashView.resize(200, 200);
    const QImage first = splashView.grab().toImage();
    // A pixel near the corner shows the background and not what is drawn in the middle.
    EXPECT_EQ(first.pixelColor(4, 4), QColor::fromRgba(SplashView::darkBackground));
    app.reset();
    QApplication::setPalette(AppTheme{}.lightTheme().palette);
}

// The whole window follows the language's direction, the splash cover the shell sits in included.
TEST_F(AppShell, everyWindowFollowsTheLanguagesDirection) {
    // The layout direction belongs to the whole application, so it would otherwise carry over into
    // later tests.
    const struct Restore {
        ~Restore() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
    } restore;
    mount("light", "fa");
    // The root passes from the fixture to the cover. Afterwards app is empty, so the test finds
    // the root again as a child of the cover.
    SplashCover cover(app.release(), splash, 0ms);
    cover.resize(1000, 700);
    cover.show();
    auto* shell = cover.findChild<App*>();
    ASSERT_NE(shell, nullptr);
    // A dialog is a window of its own, and Qt doesn't pass a parent's layout direction on to child
    // windows. It follows the language only if the direction is set for the application.
    auto* dialog = new QMessageBox(shell);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const auto directions = [&] {
        return std::vector{cover.layoutDirection(), shell->layoutDirection(), shell->shell()->layoutDirection(),
                           dialog->layoutDirection()};
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return shell->shell()->routerView()->currentPage() != nullptr; }));
    EXPECT_EQ(directions(), std::vector<Qt::LayoutDirection>(4, Qt::RightToLeft));

    testsupport::probe(container->notifier(localePreferencesProvider).changeLocale(AppLocale::en));
    // Only the root is waited for; the comparison that follows then requires the other three to
    // have changed with it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return shell->layoutDirection() == Qt::LeftToRight; }));
    EXPECT_EQ(directions(), std::vector<Qt::LayoutDirection>(4, Qt::LeftToRight));
}

// Pictures of the shell for review, in the build tree: light and dark, desktop and mobile widths.
TEST_F(AppShell, savesScreenshots) {
    const QString dir = QStringLiteral(SHELL_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const char* mode : {"light", "dark"}) {
        mount(mode);
        // The widths lie on either side of 600, so they give 5 and 2 branches. The same root
        // serves both, which makes the second picture a switch from the desktop table to the
        // mobile one.
        for (const int width : {1000, 420}) {
            app->resize(width, 640);
            app->show();
            ASSERT_TRUE(showing("home"));
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return router().branchCount() == (width < 600 ? 2 : 5); }));
            testsupport::readyForPicture(app.get());
            const QString file = dir + QStringLiteral("/shell-%1-%2.png")
                                           .arg(QString::fromLatin1(mode), QString::fromLatin1(width < 600 ? "mobile" : "desktop"));
            EXPECT_TRUE(app->grab().save(file)) << file.toStdString();
        }
        app.reset();
    }
}

} // namespace
