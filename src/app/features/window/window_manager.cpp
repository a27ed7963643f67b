#include "features/window/window_manager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <stdexcept>

namespace {

// The host's main window: the one top-level window that is neither a dialog, a popup nor a tool, and belongs to
// no other window.
QWindow* mainWindow() {
    const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui)
        return nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::Window && !window->transientParent())
            return window;
    }
    return nullptr;
}

} // namespace

QCoro::Task<void> GuiWindowManager::show() {
    QWindow* window = mainWindow();
    if (!window)
        throw std::runtime_error("there is no main window to show");
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
    co_return;
}

void GuiWindowManager::quit() {
    QCoreApplication::quit();
}
