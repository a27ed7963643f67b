/*
 * Binds key sequences to intents and carries them out against the provider container. The
 * constructor lays out the child and registers the shortcuts, and those with Ctrl call the
 * matching invoke overload. Closing and pasting run as detached tasks, so the key handler returns
 * at once. Pasting reads the clipboard first and then chooses between following an in-app link and
 * opening the add-profile sheet.
 */
#include "features/shortcut/widget/shortcut_wrapper.h"

#include "async/detached.h"
#include "core/router/app_router/app_redirect.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/deep_linking/my_app_links.h"
#include "core/router/dialog/root_nav_key.h"
#include "features/window/window_notifier.h"
#include "plugins/clipboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The parent owns the shortcut and is also the connection's context, so an action that captures it
// is disconnected when the parent goes.
QShortcut* shortcut(const QKeySequence& keys, QWidget* parent, std::function<void()> action) {
    auto* made = new QShortcut(keys, parent);
    made->setContext(Qt::WindowShortcut);
    made->setAutoRepeat(true);
    QObject::connect(made, &QShortcut::activated, parent, std::move(action));
    return made;
}

QCoro::Task<void> offerClipboard(platform::ProviderContainer& container) {
    const auto clipboard = container.read(platform::clipboardProvider);
    auto reading = clipboard->text();
    const std::optional<QString> text = co_await reading;
    // A link to a place in the client (a shared route rule) is opened as the link it is, never downloaded.
    if (text && isInAppLink(*text)) {
        // Stored before the refresh, so the link is already in place when the router runs again.
        // Without a router it just stays stored.
        container.read(pendingLinkProvider)->store(text->trimmed());
        if (container.read(appRouterNotifierProvider))
            container.notifier(appRouterNotifierProvider).refresh();
        co_return;
    }
    // With no text on the clipboard the sheet still opens, with an empty string.
    auto showing = container.notifier(bottomSheetsNotifierProvider).showAddProfile(text.value_or(QString()));
    co_await showing;
}

} // namespace

ShortcutWrapper::ShortcutWrapper(platform::ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(QStringLiteral("shortcutWrapper"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);

    shortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this, [this] { invoke(CloseWindowIntent{}); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this, [this] { invoke(OpenSettingsIntent{}); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_V), this, [this] { invoke(PasteIntent{}); });
    // A focused widget that is not a button is left alone.
    shortcut(QKeySequence(Qt::Key_Select), this, [] {
        if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget()))
            button->animateClick();
    });
}

void ShortcutWrapper::invoke(CloseWindowIntent) {
    platform::startDetached(container_.notifier(windowNotifierProvider).hideOrQuit());
}

void ShortcutWrapper::invoke(OpenSettingsIntent) {
    // Only the look-up: the tray's Settings entry is the way to the settings page.
    container_.read(rootNavKeyProvider)->currentState();
}

void ShortcutWrapper::invoke(PasteIntent) {
    // Without a root navigator state the clipboard is not even read.
    if (!container_.read(rootNavKeyProvider)->currentState())
        return;
    platform::startDetached(offerClipboard(container_));
}
