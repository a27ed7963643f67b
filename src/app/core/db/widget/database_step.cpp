#include "core/db/widget/database_step.h"

#include "core/db/open_database.h"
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
    if (!root)
        throw std::runtime_error("the window is gone");
    QWidget* window = root->window();
    window->show();
    window->raise();
    window->activateWindow();
    QCoro::Task<void> asking = askWipeDb(root, locale, texts, std::move(error));
    co_await asking;
}

} // namespace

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
