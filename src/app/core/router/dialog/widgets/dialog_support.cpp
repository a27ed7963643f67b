/*
 * Supplies dialogs with their texts, their title label and two actions that run in the background:
 * copying text and opening a link. Each action reads its services and messages from the container
 * first and passes them by value to a detached coroutine, which therefore needs neither the
 * container nor the dialog that started it.
 */
#include "core/router/dialog/widgets/dialog_support.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/logger/logger.h"
#include "core/notification/in_app_notification_controller.h"
#include "features/settings/widget/leading_label.h"
#include "core/utils/uri_utils.h"
#include "gen/translations.h"
#include "plugins/clipboard.h"
#include "plugins/url_launcher.h"

#include <QLabel>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Takes its parameters by value because a coroutine does not extend the life of what a reference
// parameter refers to, and the caller returns while the write may still be pending.
QCoro::Task<void> copying(std::shared_ptr<platform::Clipboard> clipboard,
                          std::shared_ptr<InAppNotificationController> toasts, QString text, QString success) {
    try {
        auto writing = clipboard->setText(std::move(text));
        co_await writing;
    } catch (const std::exception& error) {
        appLogger(QStringLiteral("DialogViews")).warning(u"the clipboard refused the text: "_s + QString::fromUtf8(error.what()));
        // Leaves before the success toast, which would be untrue after a failed write.
        co_return;
    }
    // An empty success text is how copyText asks for no toast.
    if (toasts && !success.isEmpty())
        toasts->showSuccessToast(success);
}

QCoro::Task<void> opening(std::shared_ptr<platform::UrlLauncher> launcher,
                          std::shared_ptr<platform::Clipboard> clipboard,
                          std::shared_ptr<InAppNotificationController> toasts, QUrl url, QString refused) {
    // The launcher is moved away, but url is kept for the fallback below.
    auto launching = UriUtils::tryLaunch(std::move(launcher), url);
    if (co_await launching)
        co_return;
    try {
        auto writing = clipboard->setText(url.toString());
        co_await writing;
    } catch (const std::exception& error) {
        appLogger(QStringLiteral("DialogViews"))
            .warning(u"the clipboard refused the link: "_s + QString::fromUtf8(error.what()));
    }
    if (toasts)
        toasts->showErrorToast(refused);
}

} // namespace

namespace dialog_support {

void openLink(platform::ProviderContainer& container, const QUrl& url) {
    // Built before the launch is tried, while the container is at hand; a successful launch leaves
    // it unused.
    const QString refused = textsOf(container)->common().msg().openLink().noBrowser(url.toString());
    platform::startDetached(opening(container.read(platform::urlLauncherProvider),
                                    container.read(platform::clipboardProvider),
                                    container.read(inAppNotificationControllerProvider), url, refused));
}

std::shared_ptr<const Translations> textsOf(platform::ProviderContainer& container) {
    const auto state = container.read(translationsProvider);
    // Checks both the state and the pointer in it, so the result is never null and callers can
    // dereference it directly.
    if (const auto* loaded = state.valueOrNull(); loaded && *loaded)
        return *loaded;
    // Default-constructed on first use, then shared by later calls.
    static const auto english = std::make_shared<const Translations>();
    return english;
}

void copyText(platform::ProviderContainer& container, const QString& text, bool toast) {
    const QString success = toast ? textsOf(container)->common().msg().export_().clipboard().success() : QString();
    platform::startDetached(copying(container.read(platform::clipboardProvider),
                                    container.read(inAppNotificationControllerProvider), text, success));
}

QLabel* titleLabel(const QString& text, QWidget* parent) {
    // Starts at the leading edge in a right-to-left window even for a title in a left-to-right script.
    auto* label = new LeadingLabel(text, parent);
    label->setObjectName(QStringLiteral("title"));
    label->setWordWrap(true);
    QFont font = label->font();
    // Scales the label's own font, so a 10 pt font gives a 14 pt title.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    label->setFont(font);
    return label;
}

} // namespace dialog_support
