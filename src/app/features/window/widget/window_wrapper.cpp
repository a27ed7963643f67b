/*
 * Routes the main window's events: a close request runs handleClose() and geometry changes store
 * the window state, both as detached tasks. The wrapper registers itself as listener on
 * construction and unregisters on destruction, and asks for close interception once, after its
 * first show.
 */
#include "features/window/widget/window_wrapper.h"

#include "async/detached.h"
#include "core/preferences/preferences.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/root_nav_key.h"
#include "features/window/window_notifier.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

WindowWrapper::WindowWrapper(platform::ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , window_(container.read(windowManagerProvider)) {
    setObjectName(QStringLiteral("windowWrapper"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    window_->addListener(this);
    // Creates the notifier (and with it the window's set-up) when start-up has not.
    subscriptions_.push_back(container_.listen(windowNotifierProvider, [](const auto&) {}));
}

// The manager is given a raw pointer to this listener, and window_ keeps the manager alive long
// enough to take it back.
WindowWrapper::~WindowWrapper() {
    window_->removeListener(this);
}

void WindowWrapper::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again each time a hidden window returns; the flag keeps the request to the
    // first.
    if (interceptionAsked_)
        return;
    interceptionAsked_ = true;
    // After the first frame: from then on the close button reaches handleClose.
    QTimer::singleShot(0, this, [window = window_] { window->setPreventClose(true); });
}

void WindowWrapper::onWindowEvent(WindowEvent event) {
    auto& notifier = container_.notifier(windowNotifierProvider);
    switch (event) {
    case WindowEvent::close:
        platform::startDetached(handleClose());
        break;
    case WindowEvent::maximize:
    case WindowEvent::unmaximize:
    case WindowEvent::resized:
    case WindowEvent::moved:
        platform::startDetached(notifier.saveWindowState());
        break;
    case WindowEvent::focus:
    case WindowEvent::blur:
    case WindowEvent::minimize:
    case WindowEvent::restore:
        break;
    }
}

QCoro::Task<void> WindowWrapper::handleClose() {
    // The wrapper can be destroyed while the question is awaited, for instance when the user
    // chooses to quit, so the flag is reset only through this guard.
    QPointer<WindowWrapper> self(this);
    auto& container = container_;
    auto& notifier = container.notifier(windowNotifierProvider);
    if (!container.read(rootNavKeyProvider)->currentState()) {
        auto hiding = notifier.hideOrQuit();
        co_await hiding;
        co_return;
    }
    switch (container.read(Preferences::actionAtClose)) {
    case ActionsAtClosing::exit: {
        auto quitting = notifier.exit();
        co_await quitting;
        break;
    }
    case ActionsAtClosing::hide: {
        auto hiding = notifier.hideOrQuit();
        co_await hiding;
        break;
    }
    case ActionsAtClosing::ask: {
        // A second close request while the question is open is dropped, so dialogs do not stack.
        if (closingDialogOpen_)
            co_return;
        closingDialogOpen_ = true;
        auto asking = container.notifier(dialogNotifierProvider).showWindowClosing();
        // The answer is not used here: the dialog's buttons hide or quit themselves.
        co_await asking;
        if (self)
            closingDialogOpen_ = false;
        break;
    }
    }
}
