/*
 * Carries out start-up as a chain of named steps, each awaited before the next, in two halves: the
 * foundation (folders, log files, preferences, window, translations) and the services (database,
 * profiles, chains, core, connection, tray). Most steps only wait for a provider of the shared
 * container, so that later readers find it ready. An error from a plain step leaves the coroutine
 * and ends the sequence. The core's set-up is the one piece that overlaps the others: it may begin
 * after the window and is collected by its own step near the end.
 */
#include "core/startup/startup_steps.h"

#include "core/analytics/analytics_controller.h"
#include "core/db/open_database.h"
#include "core/localization/locale_preferences.h"
#include "core/startup/restore_connection_step.h"
#include "core/theme/app_theme.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_preferences.h"
#include "features/auto_start/auto_start_notifier.h"
#include "features/chain/notifier/chain_profile_notifier.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/system_tray/system_tray_notifier.h"
#include "features/window/window_notifier.h"
#include "korvanecore/korvane_core_service_provider.h"
#include "core/app_info/app_info_provider.h"
#include "core/directories/app_directories.h"
#include "core/localization/translations_provider.h"
#include "core/logger/log_path_resolver_provider.h"
#include "core/preferences/preferences.h"
#include "core/preferences/json_file_key_value_store.h"
#include "core/preferences/preferences_migration.h"
#include "core/preferences/preferences_notice.h"
#include "core/preferences/shared_preferences_provider.h"
#include "gen/translations.h"

#include <QGuiApplication>

#include <stdexcept>

using platform::Unit;

namespace {

// The body of a step that is there for its log lines alone: by the time "logging" runs, the log
// file and the crash store have been dealt with.
QCoro::Task<Unit> nothingToDo() {
    co_return Unit{};
}

// Listens to the tray for the run: its errors are only ever logged.
const platform::Provider<Unit> trayErrorLogProvider{
    "trayErrorLogProvider", platform::Lifetime::keepAlive(), [](platform::Ref& ref) {
        // Fires at once with the present state, so an error the tray already holds when this
        // provider is first read is logged too.
        ref.listen(
            systemTrayNotifierProvider,
            [](const platform::AsyncValue<Unit>& tray) {
                if (const auto* error = tray.errorOrNull())
                    bootLogger().severe(QStringLiteral("[system tray] error"), *error, error->stackTrace);
            },
            {.fireImmediately = true});
        return Unit{};
    }};

// Keeps the outbound in use followed for the run, whether or not a screen shows it: the tray's delay reads it.
const platform::Provider<Unit> activeProxyKeepAliveProvider{
    "activeProxyKeepAliveProvider", platform::Lifetime::keepAlive(), [](platform::Ref& ref) {
        // The callback is empty because the subscription itself is what counts.
        ref.listen(activeProxyNotifierProvider, [](const platform::AsyncValue<kcore::OutboundInfo>&) {});
        return Unit{};
    }};

// A database that cannot be opened fails the step; the screens replace this by the wipe prompt.
QCoro::Task<void> databaseWithoutPrompt(platform::ProviderContainer& container, StepRunner& runner) {
    auto step = runner.init<Unit>(QStringLiteral("database"), [&container, &runner] {
        return openDatabase(container, runner.logger(), runner.clock(),
                            [](platform::Error error) -> QCoro::Task<void> {
                                // The rethrown error is kept in the task and comes out where it is
                                // awaited. The co_return is never reached, but it makes the lambda
                                // a coroutine.
                                error.rethrow();
                                co_return;
                            });
    });
    co_await step;
}

} // namespace

// Has three ways to end well: an empty text when all keys were migrated, a notice when some were
// left out, and another when the migration failed and the file was set aside. It throws only when
// the file could not be written or set aside.
QCoro::Task<QString> migratePreferencesOrClear(std::shared_ptr<KeyValueStore> store, Logger logger,
                                               platform::Clock& clock) {
    // Carries the error out of the handler: C++ allows no co_await inside a catch block, and the
    // recovery further down has to await.
    std::optional<platform::Error> failure;
    PreferencesMigration::LeftOut leftOut;
    try {
        PreferencesMigration migration(store, clock);
        auto migrating = migration.migrate();
        leftOut = co_await migrating;
    } catch (...) {
        failure = platform::Error::current();
    }
    if (!failure && leftOut.keys.isEmpty())
        co_return QString();
    if (!failure) {
        // With the keys a and b left out, the log reads "preferences migrated without [a, b], kept
        // in" and then the copy.
        logger.warning(u"preferences migrated without [" % leftOut.keys.join(QStringLiteral(", ")) %
                       u"], kept in " % leftOut.copy);
        co_return partlyMigratedNotice(leftOut.copy);
    }
    logger.severe(QStringLiteral("preferences migration failed"), *failure, failure->stackTrace);
    // A refused write is the folder's fault, not the file's: setting the file aside would only hide that.
    const auto* file = dynamic_cast<const JsonFileKeyValueStore*>(store.get());
    // The cast gives null for another kind of store, which goes straight on to being set aside.
    // For a file store with a failed write, the throw comes before anything is moved.
    if (file && !file->lastFailure().isEmpty())
        throw std::runtime_error(unwritablePreferencesText(file->path(), file->lastFailure()).toStdString());
    logger.info(QStringLiteral("clearing preferences"));
    QString copy;
    // Set only for a std::exception, whose text goes into the sentence for the user. Other errors
    // pass to the caller unchanged.
    std::optional<QString> copyFailure;
    try {
        auto settingAside = store->setAsideUntilChanged();
        copy = co_await settingAside;
    } catch (const std::exception& error) {
        copyFailure = QString::fromUtf8(error.what());
    }
    // A store that is not a file has no path to name, so the sentence is built with an empty one.
    if (copyFailure)
        throw std::runtime_error(unwritablePreferencesText(file ? file->path() : QString(), *copyFailure).toStdString());
    co_return failedMigrationNotice(copy);
}

// Reads the stored theme mode and language, so the preferences must be loaded first.
void applyStoredThemePalette(platform::ProviderContainer& container) {
    // The desktop's own brightness is read before our palette replaces it.
    const Brightness desktop = desktopBrightness();
    AppTheme theme;
    theme.mode = container.read(themePreferencesProvider);
    theme.fontFamily = AppTheme::fontFamilyFor(container.read(localePreferencesProvider).languageCode());
    bool dark = false;
    // Only the system mode looks at the desktop: on a dark desktop it gives the dark palette,
    // while a stored light mode leaves the flag false and gives the light one.
    switch (toolkitThemeMode(theme.mode)) {
    case ToolkitThemeMode::system:
        dark = desktop == Brightness::dark;
        break;
    case ToolkitThemeMode::light:
        break;
    case ToolkitThemeMode::dark:
        dark = true;
        break;
    }
    QGuiApplication::setPalette((dark ? theme.darkTheme() : theme.lightTheme()).palette);
}

// The flag must be set before the foundation runs, which reads it after the window step. A caller
// that runs the two halves itself leaves it false, and the core's set-up then begins in its own
// step.
QCoro::Task<void> StartupSteps::run() {
    wholeRun_ = true;
    auto foundation = runFoundation();
    co_await foundation;
    auto services = runServices();
    co_await services;
}

// Readies the window and then either shows it or leaves it hidden. The palette comes first, as the
// window would otherwise be built in the toolkit's default colours.
QCoro::Task<void> StartupSteps::runWindow() {
    auto& container = container_;
    applyStoredThemePalette(container);
    // Waits for the notifier to be built and drops its value. Until then the calls on the notifier
    // below have nothing ready to work with.
    auto windowStep = runner_.init<Unit>(QStringLiteral("window controller"), [&container]() -> QCoro::Task<Unit> {
        auto building = container.future(windowNotifierProvider);
        co_await building;
        co_return Unit{};
    });
    co_await windowStep;

    const Logger& log = runner_.logger();
    const bool silentStart = container.read(Preferences::silentStart);
    log.fine(silentStart ? QStringLiteral("silent start [Enabled]") : QStringLiteral("silent start [Disabled]"));
    auto& window = container.notifier(windowNotifierProvider);
    // The window notifier has the last word, not the preference read above: with silent start on
    // and this answer false, the window is shown and a warning logged.
    if (window.staysHiddenAtStart()) {
        log.fine(QStringLiteral("silent start, remain hidden accessible via tray"));
    } else {
        if (silentStart)
            log.warning(QStringLiteral("silent start without a system tray: showing the window"));
        auto showing = window.show(false);
        co_await showing;
    }
}

// Does nothing while a set-up is already held, so the early call and the one from the core's step
// start it once between them.
void StartupSteps::beginCoreSetup() {
    if (coreSetup_)
        return;
    // The core's own start (its process, the channel's keys) takes longer than the database, the profiles and the
    // chains together, and needs none of them: only the folders and the preferences, ready before the window.
    auto& container = container_;
    // The container is a parameter, not a capture: parameters are copied into the coroutine's
    // frame, while captures would die with this temporary lambda at the end of the statement. A
    // QCoro task starts running when called, so storing it is enough, and an error stays in it
    // until it is awaited.
    coreSetup_.emplace([](platform::ProviderContainer& c) -> QCoro::Task<void> {
        const auto service = c.read(korvaneCoreServiceProvider);
        if (!service)
            throw std::runtime_error("there is no core service");
        auto initializing = service->init();
        co_await initializing;
    }(container));
}

// Beginning first guarantees that there is a task to take, whether or not one was started early.
// The member is emptied before the wait, so a later call would begin a new set-up instead of
// awaiting a moved-from task.
QCoro::Task<void> StartupSteps::awaitCoreSetup() {
    beginCoreSetup();
    auto setup = std::move(*coreSetup_);
    coreSetup_.reset();
    co_await setup;
}

// The order matters: the database comes before the profiles and chains, and the core's step before
// the restored connection.
QCoro::Task<void> StartupSteps::runServices() {
    auto& container = container_;
    auto& runner = runner_;

    // An empty function counts as false, so without a step from the constructor the version that
    // has no prompt is used.
    auto database = database_ ? database_(container, runner) : databaseWithoutPrompt(container, runner);
    co_await database;

    auto repositoryStep = runner.init<Unit>(QStringLiteral("profile repository"), [&container]() -> QCoro::Task<Unit> {
        auto building = container.future(profileRepositoryProvider);
        co_await building;
        co_return Unit{};
    });
    co_await repositoryStep;

    // Given one second at most. After a time-out or an error start-up goes on without the result,
    // while the building itself may still finish in the background.
    auto activeStep = runner.safeInit<Unit>(
        QStringLiteral("active profile"),
        [&container]() -> QCoro::Task<Unit> {
            auto building = container.future(activeProfileProvider);
            co_await building;
            co_return Unit{};
        },
        std::chrono::milliseconds(1000));
    co_await activeStep;

    // Before any connect: a run that ended while the hand-picking dialog had woken a profile gets its tags back.
    auto wakeStep = runner.safeInit<Unit>(
        QStringLiteral("keep tags wake"),
        [&container]() -> QCoro::Task<Unit> {
            auto restoring = container.notifier(keepTopNotifierProvider).restorePendingWake();
            co_await restoring;
            co_return Unit{};
        },
        std::chrono::milliseconds(2000));
    co_await wakeStep;

    // Plain steps, one after the other: if the first chain fails, the second is not tried and
    // start-up ends.
    for (const auto& [type, name] : {std::pair{ChainType::extraSecurity, QStringLiteral("chain profile extra security")},
                                     std::pair{ChainType::unblocker, QStringLiteral("chain profile unblocker")}}) {
        auto chainStep = runner.init<Unit>(name, [&container, type]() -> QCoro::Task<Unit> {
            auto building = container.future(chainProfileNotifierProvider(type));
            co_await building;
            co_return Unit{};
        });
        co_await chainStep;
    }

    // Has no time limit, so it waits for as long as the set-up takes. An error, a missing core
    // service included, is logged here and the steps below still run.
    auto coreStep = runner.safeInit<Unit>(QStringLiteral("korvane-core"), [this]() -> QCoro::Task<Unit> {
        auto initializing = awaitCoreSetup();
        co_await initializing;
        co_return Unit{};
    });
    co_await coreStep;

    // Read for its effect: building the provider subscribes to the outbound, and that is in place
    // before a connection is restored.
    container.read(activeProxyKeepAliveProvider);
    auto restoring = restorePreviousConnection(container, runner);
    co_await restoring;

    container.read(trayErrorLogProvider);
}

// The order follows what each part needs: the folders come before the log file and crash store,
// the preferences before whatever reads a setting, and the migration before the window.
QCoro::Task<void> StartupSteps::runFoundation() {
    auto& container = container_;
    auto& logging = logging_;
    // Each step's task is named before it is awaited: g++ 12 may destroy temporaries of a co_await expression
    // (the name, the initializer) twice.

    auto directoriesStep = runner_.init<AppDirectoriesEntity>(
        QStringLiteral("directories"), [&container] { return container.future(appDirectoriesProvider); });
    const AppDirectoriesEntity directories = co_await directoriesStep;
    // Neither stops start-up: without them logging and crash capture go on without files.
    try {
        auto resolverTask = container.future(logPathResolverProvider);
        const LogPathResolver resolver = co_await resolverTask;
        logging.addFile(resolver.appFile());
    } catch (...) {
    }
    // Stands outside the try block, so it is reached even when no log file could be added.
    logging.openCrashStore(directories.workingDir);

    auto appInfoStep = runner_.init<AppInfoEntity>(QStringLiteral("app info"),
                                                   [&container] { return container.future(appInfoProvider); });
    const AppInfoEntity appInfo = co_await appInfoStep;

    auto preferencesStep = runner_.init<std::shared_ptr<KeyValueStore>>(
        QStringLiteral("preferences"), [&container] { return container.future(sharedPreferencesProvider); });
    const std::shared_ptr<KeyValueStore> store = co_await preferencesStep;

    // Cannot come earlier, because the buffer's size is itself a preference.
    logging.ring().setCapacity(container.read(Preferences::logBufferSize));

    // Only a user who opted in to error reporting sees this step in the log.
    auto optedInTask = container.future(analyticsControllerProvider);
    if (co_await optedInTask) {
        auto analyticsStep = runner_.init<Unit>(QStringLiteral("analytics"), [&container]() -> QCoro::Task<Unit> {
            auto enabling = container.notifier(analyticsControllerProvider).enableAnalytics();
            co_await enabling;
            co_return Unit{};
        });
        co_await analyticsStep;
    }

    // An error the migration cannot recover from is rethrown by the step, so start-up ends here,
    // before a window is built.
    auto migrationStep = runner_.init<QString>(QStringLiteral("preferences migration"), [store, this] {
        return migratePreferencesOrClear(store, runner_.logger(), runner_.clock());
    });
    const QString migrationNotice = co_await migrationStep;
    // Told once the window shows; a damaged file that went aside is the more useful of the two.
    if (const QString copy = damagedPreferencesCopy(store); !copy.isEmpty())
        container.notifier(preferencesNoticeProvider).tell(damagedPreferencesNotice(copy));
    else if (!migrationNotice.isEmpty())
        container.notifier(preferencesNoticeProvider).tell(migrationNotice);

    // Follows the migration because the theme, the language and silent start are read from the
    // migrated preferences.
    auto window = runWindow();
    co_await window;
    // From here the core starts up beside auto start, the translations, the database and the
    // profiles. When only the foundation was asked for, no core is started.
    if (wholeRun_)
        beginCoreSetup();

    auto autoStartStep = runner_.init<Unit>(QStringLiteral("auto start service"), [&container]() -> QCoro::Task<Unit> {
        auto building = container.future(autoStartNotifierProvider);
        co_await building;
        co_return Unit{};
    });
    co_await autoStartStep;

    auto loggingStep = runner_.init<Unit>(QStringLiteral("logging"), nothingToDo);
    co_await loggingStep;

    const QString identity = appInfo.format();
    logging.markRun(identity);
    runner_.logger().info(identity);

    auto translationsStep = runner_.init<std::shared_ptr<const Translations>>(
        QStringLiteral("translations"), [&container] { return container.future(translationsProvider); });
    // The value is dropped; the wait ensures that the translations are loaded when the foundation
    // ends.
    co_await translationsStep;
}
