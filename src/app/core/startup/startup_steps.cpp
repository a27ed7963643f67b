#include "core/startup/startup_steps.h"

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
        co_await PreferencesMigration(store, clock).migrate();
    } catch (...) {
        failure = platform::Error::current();
    }
    if (!failure)
        co_return Unit{};
    logger.severe(QStringLiteral("preferences migration failed"), *failure, failure->stackTrace);
    logger.info(QStringLiteral("clearing preferences"));
    if (!co_await store->clear())
        throw std::runtime_error("clearing the preferences failed");
    co_return Unit{};
}

QCoro::Task<void> StartupSteps::run() {
    auto& container = container_;
    auto& logging = logging_;

    const auto directories = co_await runner_.init<AppDirectoriesEntity>(
        QStringLiteral("directories"), [&container] { return container.future(appDirectoriesProvider); });
    // Neither stops start-up: without them logging and crash capture go on without files.
    try {
        const LogPathResolver resolver = co_await container.future(logPathResolverProvider);
        logging.addFile(resolver.appFile());
    } catch (...) {
    }
    logging.openCrashStore(directories.workingDir);

    const auto appInfo = co_await runner_.init<AppInfoEntity>(
        QStringLiteral("app info"), [&container] { return container.future(appInfoProvider); });

    const auto store = co_await runner_.init<std::shared_ptr<KeyValueStore>>(
        QStringLiteral("preferences"), [&container] { return container.future(sharedPreferencesProvider); });

    logging.ring().setCapacity(container.read(Preferences::logBufferSize));

    co_await runner_.init<Unit>(QStringLiteral("preferences migration"), [store, this] {
        return migratePreferencesOrClear(store, runner_.logger(), runner_.clock());
    });

    co_await runner_.init<Unit>(QStringLiteral("logging"), nothingToDo);

    const QString identity = appInfo.format();
    logging.markRun(identity);
    runner_.logger().info(identity);

    co_await runner_.init<std::shared_ptr<const Translations>>(
        QStringLiteral("translations"), [&container] { return container.future(translationsProvider); });
}
