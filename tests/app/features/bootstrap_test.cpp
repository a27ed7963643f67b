/*
 * Exercises application start-up from end to end: the fixture builds a splash page, logging, a
 * provider container, a fake clock and a temporary folder, and packs pointers to them into a frame
 * that runBootstrap works on. The steps in the frame are a plain function, so a test picks either
 * the real foundation steps or a step that fails. Results are read back from three places: the
 * widget now on top of the root's stack, the boot messages kept in the log ring, and the finished
 * or failed state held by the probe. Time for the splash moves only when a test advances the fake
 * clock.
 */
#include "../core/preferences/preferences_test_support.h"
#include "async/detached.h"
#include "bootstrap.h"
#include "core/app_info/app_info_provider.h"
#include "core/directories/app_directories.h"
#include "core/logger/error_hooks.h"
#include "core/preferences/json_file_key_value_store.h"
#include "core/preferences/preferences_notice.h"
#include "core/startup/startup_steps.h"
#include "core/theme/widget/material_style.h"
#include "core/widget/native_splash.h"
#include "fake_clock.h"
#include "features/app/app.h"
#include "features/common/widget/shared_views.h"
#include "screenshots.h"
#include "task_probe.h"
#include "temp_dir.h"
#include "wait.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

class BootstrapTest : public ::testing::Test {
protected:
    // The splash goes into the stack first and so is the current page until the bootstrap puts
    // another one there. Preferences are overridden with an in-memory store wrapped as already
    // loaded data, so tests that keep this container depend on no settings file.
    BootstrapTest() {
        App::setAnimationsEnabled(false);
        auto* stack = new QStackedLayout(&root);
        stack->addWidget(new SplashView);
        logging.start();
        container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(environmentProvider, Environment::prod),
            platform::overrideWithValue(platformFoldersProvider,
                                        PlatformFolders{dir.filePath(QStringLiteral("support")), dir.path(),
                                                        dir.filePath(QStringLiteral("library"))}),
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(
                                            std::make_shared<MemoryKeyValueStore>()))});
    }

    // The frame borrows raw pointers to the fixture's members, so a run must end before the
    // fixture does. The container pointer is taken at this call: a test that swaps the container
    // has to do so before asking for a frame.
    BootstrapFrame frame(BootstrapFrame::Steps steps) {
        BootstrapFrame result;
        result.root = &root;
        result.logging = &logging;
        result.container = container.get();
        result.splash = &splash;
        result.clock = &clock;
        result.steps = std::move(steps);
        result.stopwatch.start();
        return result;
    }

    QWidget* shown() { return qobject_cast<QStackedLayout*>(root.layout())->currentWidget(); }

    // Takes the boot category at every level, so errors are found as well as progress lines. The
    // tests rely on the order, reading last() as the newest message.
    QStringList bootMessages() {
        QStringList result;
        for (const auto& record : logging.ring().view(LogCategory::boot, LoggingLevel::all))
            result << record.message;
        return result;
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts everything
    // that may hold files in it. For the same reason logRoot stands before the logging built from
    // it.
    QTemporaryDir dir = testsupport::makeTempDir();
    std::unique_ptr<platform::ProviderContainer> container;
    LogRoot logRoot;
    Logging logging{logRoot};
    SplashState splash;
    testsupport::FakeClock clock;
    // Last, so the views go before what they listen to.
    QWidget root;
};

// The steps object lives in the coroutine's own frame and so survives each suspension of
// runFoundation. The parameters are references, so the caller must keep their objects alive until
// the task is done.
QCoro::Task<void> realSteps(platform::ProviderContainer& container, StepRunner& runner, Logging& logging) {
    StartupSteps steps(container, runner, logging);
    co_await steps.runFoundation();
}

QCoro::Task<void> brokenDatabase(platform::ProviderContainer&, StepRunner& runner, Logging&) {
    co_await runner.init<int>(QStringLiteral("database"), []() -> QCoro::Task<int> {
        // The co_return below is never reached, but it makes the lambda a coroutine. Without it
        // the throw would leave the call itself instead of being carried by the task that init
        // awaits.
        throw std::runtime_error("database can not be opened");
        co_return 0;
    });
}

TEST(RunContainerTest, holdsTheProductionEnvironment) {
    EXPECT_EQ(makeRunContainer()->read(environmentProvider), Environment::prod);
    platform::ProviderContainer bare;
    // The environment has no usable default: a container without the override throws on reading
    // it, rather than quietly picking one.
    EXPECT_THROW(bare.read(environmentProvider), std::logic_error);
}

TEST_F(BootstrapTest, theStepsEndInTheRootViewUnderTheSplashWhichGoesWithinFiveSeconds) {
    const auto run = testsupport::probe(runBootstrap(frame(realSteps)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return run->done; }));
    ASSERT_FALSE(run->exception);

    const QStringList messages = bootMessages();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("initializing [translations]")));
    EXPECT_TRUE(messages.last().startsWith(u"bootstrap took [")) << messages.last().toStdString();
    EXPECT_TRUE(messages.last().endsWith(u"ms]"));

    // The app is not the stack's page itself; it is the child of a cover that still has the splash
    // to take away.
    auto* cover = dynamic_cast<SplashCover*>(shown());
    ASSERT_NE(cover, nullptr);
    EXPECT_NE(dynamic_cast<App*>(cover->child()), nullptr);
    EXPECT_FALSE(cover->isDone());
    // The root view never shown, so nothing but the timer removes the splash.
    clock.advance(4999ms);
    // Checks both sides of the limit: at 4999 ms the splash must still be there, and one more
    // millisecond makes 5000 and removes it.
    EXPECT_TRUE(splash.isShowing());
    clock.advance(1ms);
    EXPECT_FALSE(splash.isShowing());
}

TEST_F(BootstrapTest, aFailingPlainStepShowsItsErrorAndAQuitButton) {
    const auto run = testsupport::probe(runBootstrap(frame(brokenDatabase)));
    // No waiting here: this failure must run through to the error page within the call, without
    // the event loop turning.
    ASSERT_TRUE(run->done);
    // Showing the error page does not swallow the error; the same exception still leaves the
    // bootstrap's task.
    EXPECT_THROW(std::rethrow_exception(run->exception), std::runtime_error);

    QWidget* view = shown();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), "startupError");
    EXPECT_EQ(view->findChild<ErrorBodyPlaceholder*>()->message(), "database can not be opened");
    EXPECT_EQ(view->findChild<QPushButton*>(QStringLiteral("quit"))->text(), "Quit");
    // Mended: a grey page at the screen's corner; it has the theme and the window's default size, centred.
    EXPECT_EQ(root.size(), QSize(868, 668));
    EXPECT_TRUE(view->autoFillBackground());
    EXPECT_NE(qobject_cast<MaterialStyle*>(QApplication::style()), nullptr);
    testsupport::saveScreenshot(&root, QStringLiteral("startup-error"));
    EXPECT_TRUE(bootMessages().contains(QStringLiteral("[database] error initializing")));
    EXPECT_FALSE(bootMessages().last().startsWith(u"bootstrap took"));
    // No root view, so no removal is scheduled.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(BootstrapTest, anErrorLeavingTheBootstrapReachesTheLogFileAndTheCrashTexts) {
    // The log file, the crash store and the hooks must be in place before the start, because this
    // bootstrap can fail before startDetached returns.
    ASSERT_TRUE(logging.addFile(dir.filePath(QStringLiteral("app.log"))));
    ASSERT_TRUE(logging.openCrashStore(dir.path()));
    ErrorHooks hooks(logging);
    // As the entry point starts it: nobody awaits the bootstrap.
    platform::startDetached(runBootstrap(frame(brokenDatabase)));

    // Lines that show a stack trace are written once a worker has resolved it.
    const auto logText = [this] {
        // Reopened on each poll to see what has been written since. A file that cannot be opened
        // gives an empty text, so the wait simply goes on.
        QFile log(dir.filePath(QStringLiteral("app.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return logText().contains(u"[database] error initializing") && logText().contains(u"[app.uncaught]"); },
        60000))
        << logText().toStdString();
    // The failure appears in the log under two headings but must leave exactly one crash file.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("app_crashes"))).entryList(QDir::Files).size(), 1);
}

// A preferences file that cannot be used ends on a sentence the user can act on (a folder in its place), or, when
// damaged, on the home with a notice naming the kept copy; before, a raw one-line page and a silent first-run intro.
TEST_F(BootstrapTest, unusablePreferencesEndOnASentenceOrANoticeNamingTheFile) {
    const QString path = dir.filePath(QStringLiteral("config/preferences.json"));
    // Each case fills either page or notice and leaves the other empty; an empty page is what
    // sends the loop down the notice branch.
    struct Case {
        const char* name;
        std::function<void()> make;
        QString page;   // start-up stops on this text
        QString notice; // or goes on and leaves this notice
    };
    const Case cases[] = {
        {"a folder in its place", [&] { QDir().mkpath(path); },
         QStringLiteral("Quillmarsh cannot read its settings file ") + path +
             QStringLiteral(" (a folder is in its place). Move it away or make it a readable file, then start "
                            "Quillmarsh again."),
         {}},
        {"a damaged file",
         [&] {
             // QFile creates the file but not its parent folders, and the loop has just removed
             // this one.
             QDir().mkpath(QFileInfo(path).absolutePath());
             QFile file(path);
             // ASSERT_TRUE needs a function returning void, and on failure it leaves only this
             // lambda, not the test.
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // The text stops inside the word true and the object is never closed, so it cannot be
             // parsed as JSON.
             file.write("{\"intro_completed\": tru");
         },
         {}, damagedPreferencesNotice(JsonFileKeyValueStore::asidePath(path))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves a folder at the very path where the second writes a file; without
        // this clearing the open would fail.
        QDir(dir.filePath(QStringLiteral("config"))).removeRecursively();
        c.make();
        // The fixture's container has its preferences fixed in memory. This one overrides only the
        // file's path, so the real loading meets the prepared folder or file.
        container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(environmentProvider, Environment::prod),
            platform::overrideWithValue(platformFoldersProvider,
                                        PlatformFolders{dir.filePath(QStringLiteral("support")), dir.path(),
                                                        dir.filePath(QStringLiteral("library"))}),
            platform::overrideWithValue(preferencesFileProvider, path)});
        if (c.page.isEmpty()) {
            // The foundation alone: the notice waits there for the home to show it.
            StepRunner runner(clock, Logger(QStringLiteral("boot.bootstrap"), &logRoot));
            const auto steps = testsupport::probe(realSteps(*container, runner, logging));
            ASSERT_TRUE(testsupport::waitUntil([&] { return steps->done; }));
            ASSERT_FALSE(steps->exception);
            EXPECT_EQ(container->read(preferencesNoticeProvider), c.notice);
            continue;
        }
        // Called after the swap above, so the frame points at this round's container.
        const auto run = testsupport::probe(runBootstrap(frame(realSteps)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return run->done; }));
        {
            ASSERT_TRUE(run->exception);
            QWidget* view = shown();
            ASSERT_NE(view, nullptr);
            auto* error = view->findChild<ErrorBodyPlaceholder*>();
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->message(), c.page);
            root.resize(640, 400);
            testsupport::saveScreenshot(&root, QStringLiteral("preferences_folder_in_place"));
        }
    }
}

} // namespace
