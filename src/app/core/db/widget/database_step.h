#pragma once

#include "core/startup/step_runner.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

class QWidget;
class SplashState;

// The start-up step "database" with its detour: when the database cannot be opened, removes the splash, shows
// the window and puts the wipe prompt in place of what `root` shows until the user confirms; then salvages,
// wipes and restores (openDatabase). A plain step: its failure stops start-up.
QCoro::Task<void> runDatabaseStep(platform::ProviderContainer& container, StepRunner& runner, QWidget* root,
                                  SplashState* splash);
