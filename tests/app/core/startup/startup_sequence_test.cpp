/*
 * Runs the start-up steps over in-memory preferences and a temporary folder, and looks at what the
 * user would see: the window, the palette and the boot log. Each test seeds the preferences
 * through containerWith, builds StartupSteps over that container, and drives the resulting task to
 * its end with run. Two tests stop after the foundation steps; the failing one goes through the
 * full sequence with a replacement for what follows them.
 */
#include "core/app_info/app_info_provider.h"
#include "core/directories/app_directories.h"
#include "core/logger/logging.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/startup/startup_steps.h"
#include "fake_window.h"
#include "features/system_tray/system_tray.h"
#include "features/window/window_manager.h"
#include "korvanecore/korvane_core_service_provider.h"
#include "task_probe.h"
#include "temp_dir.h"
#include "wait.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// The whole start-up over a private folder: a fresh database, no core service (its safe step fails and is
// skipped), fake window and tray.
class StartupSequenceTest : public ::testing::Test {
protected:
    StartupSequenceTest() { logging.start(); }

    // The stored map stands for what an earlier session saved, so a test picks its start-up
    // variant by key, such as silent_start. The window and tray are the fixture's own objects,
    // which lets a test inspect them afterwards.
    std::unique_ptr<platform::ProviderContainer> containerWith(QMap<QString, StoredValue> stored = {}) {
        return std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(environmentProvider, Environment::prod),
            platform::overrideWithValue(platformFoldersProvider,
                                        PlatformFolders{dir.filePath(QStringLiteral("support")), dir.path(),
                                                        dir.filePath(QStringLiteral("library"))}),
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(
                                            std::make_shared<MemoryKeyValueStore>(std::move(stored)))),
            platform::overrideWithValue(windowManagerProvider, std::shared_ptr<WindowManager>(window)),
            platform::overrideWithValue(systemTrayProvider, std::shared_ptr<SystemTray>(tray)),
            platform::overrideWithValue(korvaneCoreServiceProvider, std::shared_ptr<KorvaneCoreService>())});
    }

    // Waits up to 20 seconds for the task. A failure inside it does not fail the test here: it
    // stays in the returned probe's exception, which each caller must check.
    std::shared_ptr<testsupport::TaskProbe<void>> run(QCoro::Task<void> task) {
        auto done = testsupport::probe(std::move(task));
        EXPECT_TRUE(testsupport::waitUntil([&] { return done->done; }, 20000));
        return done;
    }

    QStringList messages() {
        QStringList result;
        for (const auto& record : logging.ring().view(LogCategory::boot, LoggingLevel::all))
            result << record.message;
        return result;
    }

    QStringList stepStarts() {
        return messages().filter(QRegularExpression(QStringLiteral("^initializing \\[")));
    }

    // The logging and the runner's logger both refer to root, so root has to be declared before
    // them and destroyed after them.
    QTemporaryDir dir = testsupport::makeTempDir();
    LogRoot root;
    Logging logging{root};
    StepRunner runner{platform::Clock::system(), Logger(QStringLiteral("boot.bootstrap"), &root)};
    std::shared_ptr<testsupport::FakeWindowManager> window = std::make_shared<testsupport::FakeWindowManager>();
    std::shared_ptr<testsupport::FakeSystemTray> tray = std::make_shared<testsupport::FakeSystemTray>();
};

// Puts the application palette back: the start-up applies the stored theme's.
struct PaletteGuard {
    QPalette saved = QGuiApplication::palette();
    ~PaletteGuard() { QGuiApplication::setPalette(saved); }
};

} // namespace

TEST_F(StartupSequenceTest, aSilentStartLeavesTheWindowHiddenInTheTray) {
    PaletteGuard palette;
    auto container = containerWith({{QStringLiteral("silent_start"), StoredValue(true)}});
    StartupSteps steps(*container, runner, logging);
    ASSERT_FALSE(run(steps.runFoundation())->exception);
    EXPECT_FALSE(window->visible);
    EXPECT_TRUE(messages().contains(QStringLiteral("silent start [Enabled]")));
    EXPECT_TRUE(messages().contains(QStringLiteral("silent start, remain hidden accessible via tray")));
}

TEST_F(StartupSequenceTest, aFailingPlainStepStopsTheSequenceThere) {
    PaletteGuard palette;
    auto container = containerWith();
    // This callback supplies the task that runs after the foundation; its only step is a database
    // step that throws.
    StartupSteps steps(*container, runner, logging, [](platform::ProviderContainer&, StepRunner& r) {
        // The runner is passed as a parameter, not captured: a coroutine keeps its parameters in
        // its frame, while the captures would die with this temporary lambda.
        return [](StepRunner& stepRunner) -> QCoro::Task<void> {
            auto failing = stepRunner.init<platform::Unit>(QStringLiteral("database"), []() -> QCoro::Task<platform::Unit> {
                throw std::runtime_error("disk gone");
                // Never reached, but it makes the lambda a coroutine, so the exception travels in
                // the task instead of leaving the call.
                co_return platform::unit;
            });
            co_await failing;
        }(r);
    });
    const auto done = run(steps.run());
    EXPECT_TRUE(done->exception);
    EXPECT_TRUE(messages().contains(QStringLiteral("[database] error initializing")));
    // The last step begun is the failing one, so no other started after it.
    EXPECT_EQ(stepStarts().last(), QStringLiteral("initializing [database]"));
}

TEST_F(StartupSequenceTest, theWindowIsFirstShownInTheStoredThemesColours) {
    PaletteGuard palette;
    for (const char* mode : {"dark", "light"}) {
        auto container = containerWith({{QStringLiteral("theme_mode"), StoredValue(QString::fromLatin1(mode))}});
        // Both rounds share one fake window; without the reset the second would pass on what the
        // first left visible.
        window->visible = false;
        StartupSteps steps(*container, runner, logging);
        ASSERT_FALSE(run(steps.runFoundation())->exception);
        ASSERT_TRUE(window->visible);
        // Lightness runs from 0 to 255, so the bounds ask for the darkest or the lightest quarter.
        // The palette is not restored between rounds, so the light round must replace the dark
        // colours itself.
        const int lightness = QGuiApplication::palette().color(QPalette::Window).lightness();
        if (mode == std::string_view("dark")) {
            EXPECT_LT(lightness, 64) << mode;
        } else {
            EXPECT_GT(lightness, 192) << mode;
        }
    }
}
