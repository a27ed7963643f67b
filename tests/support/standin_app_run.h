#pragma once

#include "core/logger/logging.h"
#include "core/startup/step_runner.h"
#include "korvanecore/korvane_core_service.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <vector>

namespace testsupport {

// One run of the app's logic on the stand-in core, for end-to-end tests and benchmarks: the run's container as
// makeRunContainer makes it, except that the core service's companion is the build tree's stand-in on a loopback
// port of the caller's choice (the app's fixed port would clash with other runs; 0 lets the companion pick one and
// report it), and the start-up the app goes
// through before its root view: the start-up steps (directories, app.log, preferences, translations), the database
// the core service's init and the restore of the previous connection (none from an empty home). Everything is found
// through the standard folders, so callers point HOME (and the XDG folders) at a private directory first (PrivateHome).
// Records go to the process's logging.
class StandinAppRun {
public:
    // `binDir` holds korvane-core and libkorvane-core.so. `replacing` takes the place of the run container's own
    // overrides of the same providers (a fake window or tray, say).
    StandinAppRun(QString binDir, quint16 port, std::vector<platform::Override> replacing = {});
    ~StandinAppRun();
    StandinAppRun(const StandinAppRun&) = delete;
    StandinAppRun& operator=(const StandinAppRun&) = delete;

    QCoro::Task<void> start();
    // Every start-up step in its order, as the program runs them before its root view (the database's wipe prompt
    // left out: a database that cannot be opened fails the step).
    QCoro::Task<void> startAllSteps(StepRunner& runner);
    // Lets go of the core (its companion stopped) and closes the database; the container stays readable.
    QCoro::Task<void> stop();

    platform::ProviderContainer& container() { return *container_; }
    std::shared_ptr<KorvaneCoreService> coreService();
    Logging& logging() { return Logging::process(); }
    // The log file the start-up opened: app.log in the working directory.
    QString appLogFile();

private:
    std::unique_ptr<platform::ProviderContainer> container_;
    bool started_ = false;
};

} // namespace testsupport
