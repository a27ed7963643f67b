#pragma once

#include "async/clock.h"
#include "core/logger/logger.h"
#include "core/startup/step_runner.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;
class SplashState;

// The start-up step "database" with its detour: when the database cannot be opened, removes the splash, shows
// the window and puts the wipe prompt in place of what `root` shows until the user confirms; then salvages,
// wipes and restores (openDatabase). A plain step: its failure stops start-up.
QCoro::Task<void> runDatabaseStep(platform::ProviderContainer& container, StepRunner& runner, QWidget* root,
                                  SplashState* splash);

// From now on, a damaged page met by any statement of the run's database leads to the same prompt: the app is
// replaced by it, and after the confirmed wipe (salvage, fresh file, restore) `rebuildRoot` builds the app again
// over the new database, which is then watched the same way.
void watchDatabaseDamage(platform::ProviderContainer& container, QWidget* root, Logger logger, platform::Clock& clock,
                         std::function<void()> rebuildRoot);
