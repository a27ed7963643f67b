/*
 * Runs the app's startup in a test, on a provider container whose core service uses a given
 * program folder and port. The constructor only assembles the overrides. After that either start()
 * goes through foundation, database, core and restored connection itself, or startAllSteps()
 * leaves the order to StartupSteps; stop() then shuts down the core before it closes the database.
 */
#include "standin_app_run.h"

#include "async/detached.h"
#include "core/app_info/app_info_provider.h"
#include "core/db/provider/db_providers.h"
#include "core/db/widget/database_step.h"
#include "core/directories/app_directories.h"
#include "core/logger/log_path_resolver.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/startup/restore_connection_step.h"
#include "core/startup/startup_steps.h"
#include "core/utils/clock_provider.h"
#include "core/widget/plugins/platform_plugins.h"
#include "features/app/start_of_run_checks.h"
#include "korvanecore/core_interface/core_interface_macos.h"
#include "korvanecore/host_messenger_provider.h"
#include "korvanecore/korvane_core_service_provider.h"

#include <algorithm>

namespace testsupport {

namespace {

// Takes the shared pointer by value: the coroutine's frame then keeps the service alive until
// dispose() ends, even when the container has already dropped it.
QCoro::Task<void> disposeInterface(std::shared_ptr<KorvaneCoreService> service) {
    co_await service->coreInterface().dispose();
}

// buildKorvaneCoreService with the stand-in's folder and port.
platform::Override standinCoreService(QString binDir, quint16 port) {
    return platform::overrideWith(korvaneCoreServiceProvider, [binDir, port](platform::Ref& ref) {
        auto& clock = *ref.read(clockProvider);
        auto interface = std::make_unique<CoreInterfaceMacOS>(
            *ref.read(hostMessengerProvider), clock, CoreLocations::in(binDir, binDir), CoreLaunchLimits{}, port);
        auto service = std::make_shared<KorvaneCoreService>(ref, std::move(interface), clock);
        service->setErrorToast([toasts = ref.read(inAppNotificationControllerProvider)](const QString& text) {
            toasts->showErrorToast(text);
        });
        // The dispose hook cannot await, so the task runs on detached and nobody learns when it
        // ends. Await stop() where the end matters.
        ref.onDispose([service] { platform::startDetached(disposeInterface(service)); });
        return service;
    });
}

} // namespace

StandinAppRun::StandinAppRun(QString binDir, quint16 port, std::vector<platform::Override> replacing) {
    std::vector<platform::Override> overrides{platform::overrideWithValue(environmentProvider, Environment::prod)};
    // Overrides are matched by the address of their target provider, not by value. A default whose
    // provider also appears in replacing is left out, so the caller's override takes its place.
    const auto replaced = [&replacing](const platform::Override& own) {
        return std::ranges::any_of(replacing, [&own](const platform::Override& other) {
            return &other.target() == &own.target();
        });
    };
    for (auto& plugin : platformPluginOverrides())
        if (!replaced(plugin))
            overrides.push_back(std::move(plugin));
    overrides.push_back(standinCoreService(std::move(binDir), port));
    // No update check: the release feed is not on this machine, and a test sends nothing past loopback.
    const auto noChecks = platform::overrideWithValue(startOfRunChecksProvider, std::shared_ptr<StartOfRunChecks>());
    if (!replaced(noChecks))
        overrides.push_back(noChecks);
    // Has to come after the checks above: they look into replacing, and this loop moves its
    // elements out.
    for (auto& override : replacing)
        overrides.push_back(std::move(override));
    container_ = std::make_unique<platform::ProviderContainer>(std::move(overrides));
}

// Does not run stop(), since a destructor cannot await; the caller awaits it first.
StandinAppRun::~StandinAppRun() = default;

std::shared_ptr<KorvaneCoreService> StandinAppRun::coreService() {
    return container_->read(korvaneCoreServiceProvider);
}

// The path follows the container's directories, so an override of appDirectoriesProvider moves the
// log file too.
QString StandinAppRun::appLogFile() {
    return LogPathResolver(container_->read(appDirectoriesProvider).value().workingDir).appFile();
}

QCoro::Task<void> StandinAppRun::start() {
    Logging& logging = Logging::process();
    // Comes first so that the steps can log from the beginning; stop() does not undo it.
    logging.start();
    StepRunner runner(platform::Clock::system(), Logger(QStringLiteral("boot.bootstrap"), &logging.root()));
    // Tasks are named before they are awaited: g++ 12 may destroy temporaries of a co_await expression twice.
    StartupSteps steps(*container_, runner, logging);
    QCoro::Task<void> stepsTask = steps.runFoundation();
    co_await stepsTask;
    QCoro::Task<void> database = runDatabaseStep(*container_, runner, nullptr, nullptr);
    co_await database;
    // Set only once foundation and database are through: if one of them throws, stop() does
    // nothing, but after a failing init or restore it still cleans up.
    started_ = true;
    const std::shared_ptr<KorvaneCoreService> service = coreService();
    QCoro::Task<void> init = service->init();
    co_await init;
    QCoro::Task<void> restoring = restorePreviousConnection(*container_, runner);
    co_await restoring;
}

// The runner comes from the caller, who can thus watch the steps. The database step is passed in
// as a function, with null for its last two arguments as in start().
QCoro::Task<void> StandinAppRun::startAllSteps(StepRunner& runner) {
    started_ = true; // whatever got started is stopped again, also after a failing step
    StartupSteps steps(*container_, runner, Logging::process(), [](platform::ProviderContainer& c, StepRunner& r) {
        return runDatabaseStep(c, r, nullptr, nullptr);
    });
    QCoro::Task<void> stepsTask = steps.run();
    co_await stepsTask;
}

QCoro::Task<void> StandinAppRun::stop() {
    // Without a start nothing is read from the container, so no service or database is touched
    // merely to be closed. A second call ends here as well.
    if (!started_)
        co_return;
    // Cleared before the first await, so a call that overlaps this one returns at once; a failing
    // shutdown is not tried again either.
    started_ = false;
    const std::shared_ptr<KorvaneCoreService> service = coreService();
    QCoro::Task<void> disposing = service->coreInterface().dispose();
    co_await disposing;
    // shutdown() is reached through the desktop type, so another kind of interface is only
    // disposed.
    if (auto* desktop = dynamic_cast<CoreInterfaceDesktop*>(&service->coreInterface())) {
        QCoro::Task<void> shutdown = desktop->shutdown();
        co_await shutdown;
    }
    // Closed last, when the core interface has ended its work.
    const std::shared_ptr<Db> db = container_->read(dbProvider);
    QCoro::Task<void> closing = db->close();
    co_await closing;
}

} // namespace testsupport
