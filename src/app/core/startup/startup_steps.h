#pragma once

#include "core/logger/logging.h"
#include "core/preferences/key_value_store.h"
#include "core/startup/step_runner.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <memory>

// The named start-up steps in their fixed order, with the work placed between them; each step readies one service
// of the container so the root view finds it in place. A plain step's failure ends the sequence with that error.
class StartupSteps {
public:
    StartupSteps(platform::ProviderContainer& container, StepRunner& runner, Logging& logging)
        : container_(container)
        , runner_(runner)
        , logging_(logging) {}

    QCoro::Task<void> run();

private:
    platform::ProviderContainer& container_;
    StepRunner& runner_;
    Logging& logging_;
};

// The body of the step "preferences migration": migrates the store; when the migration itself fails, logs it and
// clears every key (the version included). Fails only when clearing fails.
QCoro::Task<platform::Unit> migratePreferencesOrClear(std::shared_ptr<KeyValueStore> store, Logger logger,
                                                      platform::Clock& clock);
