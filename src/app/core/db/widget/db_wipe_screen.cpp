/*
 * Shows the wipe prompt as a full screen and lets a coroutine wait for the user's answer. The
 * screen sets up language, direction and theme before it builds the prompt. The prompt's callback
 * completes a shared Confirmation, which resumes askWipeDb through the event loop.
 */
#include "core/db/widget/db_wipe_screen.h"

#include "bootstrap.h"

#include "core/localization/toolkit_translations.h"
#include "core/theme/app_theme.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/widget/material_style.h"

#include <QApplication>
#include <QCoreApplication>
#include <QVBoxLayout>

#include <coroutine>

namespace {

// Completed once; resumes its waiter on the next turn of the event loop, outside the button's own handler.
struct Confirmation {
    // Set before the waiter is resumed, so a second click changes nothing, and a confirmation
    // given before anyone waits is not lost: await_ready then skips the suspension.
    bool done = false;
    std::coroutine_handle<> waiter;

    void complete() {
        if (done)
            return;
        done = true;
        // Taking the handle out leaves the member empty, so the same coroutine cannot be resumed
        // twice from here.
        if (auto next = std::exchange(waiter, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }

    struct Awaiter {
        // Shared with the button's callback, so the state lives as long as either side still needs
        // it.
        std::shared_ptr<Confirmation> confirmation;
        bool await_ready() const noexcept { return confirmation->done; }
        void await_suspend(std::coroutine_handle<> next) noexcept { confirmation->waiter = next; }
        void await_resume() const noexcept {}
    };
};

} // namespace

DbWipeScreen::DbWipeScreen(AppLocale locale, const Translations& texts, const platform::Error& error,
                           std::function<void()> onWipe, DbErrorPrompt::LinkOpener openLink, QWidget* parent)
    : QWidget(parent)
    , prompt_(nullptr) {
    setObjectName(QStringLiteral("dbWipeScreen"));
    const QLocale platformLocale = locale.platformLocale();
    // Process-wide, like the layout direction and the toolkit's translations after it. They come
    // before the prompt is created, so its widgets are built under them.
    QLocale::setDefault(platformLocale);
    QGuiApplication::setLayoutDirection(platformLocale.textDirection());
    ToolkitTranslations::install(platformLocale);

    MaterialStyle::installPlatformTheme(locale.languageCode());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    prompt_ = new DbErrorPrompt(texts, error, std::move(onWipe), std::move(openLink), this);
    layout->addWidget(prompt_);
    // A child widget paints no background of its own by default; this makes the screen cover what
    // lies behind it.
    setAutoFillBackground(true);
}

QCoro::Task<void> askWipeDb(QWidget* root, AppLocale locale, std::shared_ptr<const Translations> texts,
                            platform::Error error, DbErrorPrompt::LinkOpener openLink) {
    // `texts` and `error` are taken by value, so they live in the coroutine's frame while it
    // waits.
    auto confirmation = std::make_shared<Confirmation>();
    runView(root, new DbWipeScreen(
                        locale, *texts, error, [confirmation] { confirmation->complete(); }, std::move(openLink)));
    Confirmation::Awaiter awaiter{confirmation};
    co_await awaiter;
}
