/*
 * Opens the database as a start-up step and, while the program runs, recovers it when the Db
 * reports damage. Both paths ask about wiping through the same coroutine, which waits for the
 * translations and brings the window forward first. runDatabaseStep does not install the damage
 * handler; watchDatabaseDamage does that separately. Widgets are held by QPointer across the
 * waits, while the container and clock are plain references that must outlive the work.
 */
#include "core/db/widget/database_step.h"

#include "async/detached.h"
#include "core/db/open_database.h"
#include "core/db/provider/db_providers.h"
#include "core/db/widget/db_wipe_screen.h"
#include "core/localization/locale_preferences.h"
#include "core/localization/translations_provider.h"
#include "core/widget/native_splash.h"

#include <QPointer>
#include <QWidget>

namespace {

QCoro::Task<void> askWipeDbAtStart(platform::ProviderContainer& container, QPointer<QWidget> root,
                                   QPointer<SplashState> splash, platform::Error error) {
    if (splash)
        splash->remove();
    QCoro::Task<std::shared_ptr<const Translations>> textsTask = container.future(translationsProvider);
    const std::shared_ptr<const Translations> texts = co_await textsTask;
    const AppLocale locale = container.read(localePreferencesProvider);
    // The widget may have been destroyed while the translations loaded, so it is checked again
    // after the wait and before its window is used.
    if (!root)
        throw std::runtime_error("the window is gone");
    QWidget* window = root->window();
    window->show();
    window->raise();
    window->activateWindow();
    QCoro::Task<void> asking = askWipeDb(root, locale, texts, std::move(error));
    co_await asking;
}

QCoro::Task<void> recoverAtRunTime(platform::ProviderContainer& container, QPointer<QWidget> root, Logger logger,
                                   platform::Clock& clock, std::function<void()> rebuildRoot, platform::Error damage) {
    QCoro::Task<platform::Unit> recovering = recoverDamagedDatabase(
        container, logger, clock,
        [&container, root](platform::Error error) { return askWipeDbAtStart(container, root, nullptr, std::move(error)); },
        std::move(damage));
    co_await recovering;
    if (!root)
        co_return;
    rebuildRoot();
    // The handler sits on one Db object, so it is installed again on the one the provider returns
    // after recovery; otherwise later damage would go unhandled.
    watchDatabaseDamage(container, root, logger, clock, rebuildRoot);
}

} // namespace

void watchDatabaseDamage(platform::ProviderContainer& container, QWidget* root, Logger logger, platform::Clock& clock,
                         std::function<void()> rebuildRoot) {
    const std::shared_ptr<Db> db = container.read(dbProvider);
    db->setDamageHandler([&container, root = QPointer<QWidget>(root), logger, &clock,
                          rebuildRoot = std::move(rebuildRoot)](const platform::Error& damage) {
        // Nothing awaits this task. The coroutine keeps its own copies of root, logger,
        // rebuildRoot and damage, so it does not depend on the handler staying alive.
        platform::startDetached(recoverAtRunTime(container, root, logger, clock, rebuildRoot, damage));
    });
}

QCoro::Task<void> runDatabaseStep(platform::ProviderContainer& container, StepRunner& runner, QWidget* root,
                                  SplashState* splash) {
    auto step = runner.init<platform::Unit>(
        QStringLiteral("database"), [&container, &runner, root = QPointer<QWidget>(root),
                                     splash = QPointer<SplashState>(splash)] {
            return openDatabase(container, runner.logger(), runner.clock(),
                                [&container, root, splash](platform::Error error) {
                                    return askWipeDbAtStart(container, root, splash, std::move(error));
                                });
        });
    co_await step;
}
