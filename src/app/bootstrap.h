#pragma once

#include "async/clock.h"
#include "core/logger/logging.h"
#include "core/startup/step_runner.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <memory>

class QWidget;
class SplashState;

namespace platform {
class BinaryMessenger;
class Engine;
} // namespace platform

// Replaces whatever the root view (a widget with a QStackedLayout) shows by view.
void runView(QWidget* root, QWidget* view);

// The container of a run: no observers; environmentProvider is Environment::prod, the host's window channels go
// over hostChannels (none: no host serves them) and the platform plug-ins that need the screens (window, tray,
// file dialogs, clipboard, link opening, sharing) are registered.
std::unique_ptr<platform::ProviderContainer> makeRunContainer(platform::BinaryMessenger* hostChannels = nullptr);

// What the start-up frame works with; the entry point uses the process's own, tests their own.
struct BootstrapFrame {
    using Steps = std::function<QCoro::Task<void>(platform::ProviderContainer&, StepRunner&, Logging&)>;

    QWidget* root = nullptr;
    Logging* logging = nullptr;
    platform::ProviderContainer* container = nullptr;
    SplashState* splash = nullptr;
    platform::Clock* clock = nullptr;
    Steps steps;
    std::chrono::milliseconds splashRemoval{5000};
    // Started before the container was made.
    QElapsedTimer stopwatch;
};

// After the splash and the hooks: runs the steps, logs "bootstrap took [<ms>ms]", shows the root view under the
// splash and removes the splash after splashRemoval at the latest. A failing plain step replaces the splash by
// its error and a Quit button, and the task then ends with that error (which makes it an uncaught error).
QCoro::Task<void> runBootstrap(BootstrapFrame frame);

// The entry point's whole start-up inside the engine's root view.
QCoro::Task<void> lazyBootstrap(platform::Engine& engine);
