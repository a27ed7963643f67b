#pragma once

#include "core/logger/logging.h"
#include "core/preferences/key_value_store.h"
#include "core/startup/step_runner.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The named start-up steps in their fixed order, with the work placed between them; each step readies one service
// of the container so the root view finds it in place. A plain step's failure ends the sequence with that error;
// the safe steps ("active profile", "korvane-core", "restore previous connection") are logged and skipped.
class StartupSteps {
public:
    // The step "database" with its detour through the wipe prompt (it needs the screens); by default a database
    // that cannot be opened fails the step.
    using DatabaseStep = std::function<QCoro::Task<void>(platform::ProviderContainer&, StepRunner&)>;

    StartupSteps(platform::ProviderContainer& container, StepRunner& runner, Logging& logging,
                 DatabaseStep database = {})
        : container_(container)
        , runner_(runner)
        , logging_(logging)
        , database_(std::move(database)) {}

    // Every step, in order.
    QCoro::Task<void> run();
    // Directories to translations (the window and launch at login included): everything the wipe prompt needs.
    QCoro::Task<void> runFoundation();
    // Database to the tray.
    QCoro::Task<void> runServices();

private:
    // The window, first shown in the stored theme's colours, and silent start.
    QCoro::Task<void> runWindow();
    // The core's set-up, begun once the window is up so that it runs beside the steps that do not need it; the
    // step "korvane-core" awaits it.
    void beginCoreSetup();
    QCoro::Task<void> awaitCoreSetup();

    platform::ProviderContainer& container_;
    StepRunner& runner_;
    Logging& logging_;
    DatabaseStep database_;
    bool wholeRun_ = false;
    std::optional<QCoro::Task<void>> coreSetup_;
};

// Applies the stored theme's palette to the application, so the window's first frame already has its colours.
void applyStoredThemePalette(platform::ProviderContainer& container);

// The body of the step "preferences migration": migrates the store. When the migration fails, logs it, keeps a
// copy of the file and has every key read as absent, without storing that until a setting changes; answers the
// sentence for the user then (empty when the migration went well). Fails, with a sentence naming the folder, when
// the store refused a write (a folder that cannot be written, a full disk) or the copy cannot be made.
QCoro::Task<QString> migratePreferencesOrClear(std::shared_ptr<KeyValueStore> store, Logger logger,
                                               platform::Clock& clock);
