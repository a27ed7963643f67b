#include "core/startup/startup_steps.h"

#include "core/analytics/analytics_controller.h"
#include "core/app_info/app_info_provider.h"
#include "core/directories/app_directories.h"
#include "core/localization/translations_provider.h"
#include "core/logger/log_path_resolver_provider.h"
#include "core/preferences/preferences.h"
#include "core/preferences/preferences_migration.h"
#include "core/preferences/shared_preferences_provider.h"
#include "gen/translations.h"

#include <stdexcept>

using platform::Unit;

namespace {

QCoro::Task<Unit> nothingToDo() {
    co_return Unit{};
}

} // namespace

QCoro::Task<Unit> migratePreferencesOrClear(std::shared_ptr<KeyValueStore> store, Logger logger,
                                            platform::Clock& clock) {
    std::optional<platform::Error> failure;
    try {
        PreferencesMigration migration(store, clock);
        auto migrating = migration.migrate();
        co_await migrating;
    } catch (...) {
        failure = platform::Error::current();
    }
    if (!failure)
        co_return Unit{};
    logger.severe(QStringLiteral("preferences migration failed"), *failure, failure->stackTrace);
    logger.info(QStringLiteral("clearing preferences"));
    auto clearing = store->clear();
    if (!co_await clearing)
        throw std::runtime_error("clearing the preferences failed");
    co_return Unit{};
}

QCoro::Task<void> StartupSteps::run() {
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
    logging.openCrashStore(directories.workingDir);

    auto appInfoStep = runner_.init<AppInfoEntity>(QStringLiteral("app info"),
                                                   [&container] { return container.future(appInfoProvider); });
    const AppInfoEntity appInfo = co_await appInfoStep;

    auto preferencesStep = runner_.init<std::shared_ptr<KeyValueStore>>(
        QStringLiteral("preferences"), [&container] { return container.future(sharedPreferencesProvider); });
    const std::shared_ptr<KeyValueStore> store = co_await preferencesStep;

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

    auto migrationStep = runner_.init<Unit>(QStringLiteral("preferences migration"), [store, this] {
        return migratePreferencesOrClear(store, runner_.logger(), runner_.clock());
    });
    co_await migrationStep;

    auto loggingStep = runner_.init<Unit>(QStringLiteral("logging"), nothingToDo);
    co_await loggingStep;

    const QString identity = appInfo.format();
    logging.markRun(identity);
    runner_.logger().info(identity);

    auto translationsStep = runner_.init<std::shared_ptr<const Translations>>(
        QStringLiteral("translations"), [&container] { return container.future(translationsProvider); });
    co_await translationsStep;
}
