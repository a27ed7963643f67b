#include "features/window/window_manager.h"

#include <QCoreApplication>


void NoWindowManager::show() {
    // Nothing to show in a run without screens.
}

void NoWindowManager::destroy() {
    QCoreApplication::quit();
}
