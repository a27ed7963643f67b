/*
 * Takes the process from its entry point to the running app. lazyBootstrap gathers the
 * process-wide pieces into a BootstrapFrame; runBootstrap runs the frame's steps and then puts
 * either the app under a splash cover or an error view into the root widget. Both outcomes, and
 * the rebuild after database damage, go through runView, so the root shows one view at a time. The
 * splash state is shared by the database step, the covers and the removal timer.
 */
#include "bootstrap.h"

#include "core/app_info/app_info_provider.h"
#include "core/db/lost_profiles.h"
#include "core/db/widget/database_step.h"
#include "core/logger/error_hooks.h"
#include "core/preferences/preferences_notice.h"
#include "core/startup/startup_steps.h"
#include "core/theme/widget/material_style.h"
#include "core/widget/plugins/platform_plugins.h"
#include "core/widget/native_splash.h"
#include "engine/engine.h"
#include "features/app/app.h"
#include "features/app/startup_error_view.h"
#include "features/window/desktop_channels.h"
#include "features/window/window_geometry.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

// The view must be a fresh widget that is not in the stack yet, because everything in the stack is
// deleted first.
void runView(QWidget* root, QWidget* view) {
    auto* stack = qobject_cast<QStackedLayout*>(root->layout());
    while (stack->count() > 0) {
        QWidget* old = stack->widget(0);
        // removeWidget takes the widget out of the layout but does not destroy it, so it is
        // deleted by hand.
        stack->removeWidget(old);
        delete old;
    }
    stack->addWidget(view);
    stack->setCurrentWidget(view);
}

namespace {

// Keeps a scheduled callback as long as its parent lives.
class TimerHolder final : public QObject {
public:
    TimerHolder(std::unique_ptr<platform::TimerHandle> timer, QObject* parent)
        : QObject(parent)
        , timer_(std::move(timer)) {}

private:
    std::unique_ptr<platform::TimerHandle> timer_;
};

} // namespace

std::unique_ptr<platform::ProviderContainer> makeRunContainer(platform::BinaryMessenger* hostChannels) {
    std::vector<platform::Override> overrides{platform::overrideWithValue(environmentProvider, Environment::prod),
                                              platform::overrideWithValue(desktopChannelsMessengerProvider,
                                                                          hostChannels)};
    for (auto& plugin : platformPluginOverrides())
        overrides.push_back(std::move(plugin));
    return std::make_unique<platform::ProviderContainer>(std::move(overrides));
}

// The frame is taken by value so that it lives in this coroutine across its suspensions. That
// matters for frame.steps: a coroutine lambda reads its captures from the lambda object, which
// must therefore outlive the task it returned.
QCoro::Task<void> runBootstrap(BootstrapFrame frame) {
    StepRunner runner(*frame.clock, Logger(QStringLiteral("boot.bootstrap"), &frame.logging->root()));
    std::optional<platform::Error> failure;
    try {
        auto steps = frame.steps(*frame.container, runner, *frame.logging);
        co_await steps;
    } catch (...) {
        failure = platform::Error::current();
    }
    if (failure) {
        // The failure may come before the theme was set and the window first shown: both as App would have them.
        MaterialStyle::installPlatformTheme(QLocale::system().name().section(u'_', 0, 0));
        runView(frame.root, new StartupErrorView(failure->message()));
        StartupErrorView::placeWindow(frame.root->window(), window_geometry::defaultSize.toSize());
        frame.root->window()->show();
        // Rethrown after the error view is up. It ends the task, so the app, the notices and the
        // removal timer below are not reached after a failure.
        failure->rethrow();
    }
    // The time covers making the container and running the steps, but not building the app's
    // widgets, which follows.
    runner.logger().info(u"bootstrap took [" % QString::number(frame.stopwatch.elapsed()) % u"ms]");

    // The cover is also the parent of the removal timer below, so replacing this view through
    // runView drops the timer with it.
    auto* cover = new SplashCover(new App(*frame.container, *frame.splash), *frame.splash);
    runView(frame.root, cover);
    announceLostProfiles(*frame.container);
    announcePreferencesNotice(*frame.container);
    tellRefusedPreferenceWrites(*frame.container);
    // At the latest then, even when the root view never gets to remove the splash itself.
    new TimerHolder(frame.clock->schedule(frame.splashRemoval,
                                          [splash = QPointer<SplashState>(frame.splash)] {
                                              // The splash state may be gone when the timer fires;
                                              // the QPointer is null then.
                                              if (splash)
                                                  splash->remove();
                                          }),
                    cover);
}

// Logging starts before the hooks that use it, and the error handler is set before the container
// is made, so that errors from the later stages find it in place.
QCoro::Task<void> lazyBootstrap(platform::Engine& engine) {
    NativeSplash::preserve(engine.rootView());
    Logging& logging = Logging::process();
    logging.start();
    // Both live until the process ends.
    static ErrorHooks* hooks = new ErrorHooks(logging);
    engine.setUncaughtErrorHandler([](const platform::Error& error) { return hooks->uncaughtError(error); });
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The static initialiser runs once: a second call would go on with the first container.
    static platform::ProviderContainer* container = makeRunContainer(&engine.messenger()).release();

    // Named before it is awaited: g++ 12 may destroy temporaries of a co_await expression twice.
    BootstrapFrame frame{
        .root = engine.rootView(),
        .logging = &logging,
        .container = container,
        .splash = &NativeSplash::state(),
        .clock = &platform::Clock::system(),
        .steps = [root = engine.rootView()](platform::ProviderContainer& c, StepRunner& runner,
                                            Logging& log) -> QCoro::Task<void> {
            StartupSteps steps(c, runner, log, [root](platform::ProviderContainer& c2, StepRunner& r) {
                return runDatabaseStep(c2, r, root, &NativeSplash::state());
            });
            // A step that throws leaves this coroutine here, so damage is watched only after a
            // successful start.
            co_await steps.run();
            // A damaged page met later in the run leads to the same prompt; the app is built again afterwards.
            watchDatabaseDamage(c, root, runner.logger(), runner.clock(), [&c, root] {
                // The new app is constructed before runView deletes the old one, so both exist for
                // a moment on the same container.
                runView(root, new SplashCover(new App(c, NativeSplash::state()), NativeSplash::state()));
            });
        },
        .stopwatch = stopwatch,
    };
    auto bootstrap = runBootstrap(std::move(frame));
    co_await bootstrap;
}
