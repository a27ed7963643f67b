/*
 * Moves work to the application object's thread through its event queue. Without an application
 * object, both functions run the work at once on the calling thread.
 */
#include "channel/app_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

void runOnAppThread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // Queued, so the caller continues without waiting for the work.
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
        return;
    }
    work();
}

void postToAppThread(std::function<void()> work) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    else
        work();
}

} // namespace platform
