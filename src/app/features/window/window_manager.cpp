/*
 * Supplies the default window manager, which has no window: showing does nothing, but destroying
 * still quits the Qt application, so exiting works.
 */
#include "features/window/window_manager.h"

#include <QCoreApplication>


void NoWindowManager::show() {
    // Nothing to show in a run without screens.
}

void NoWindowManager::destroy() {
    QCoreApplication::quit();
}

const platform::Provider<std::shared_ptr<WindowManager>> windowManagerProvider{
    "windowManagerProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> std::shared_ptr<WindowManager> { return std::make_shared<NoWindowManager>(); }};
