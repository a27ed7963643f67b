/*
 * Wraps Qt's event dispatch in a catch-all that hands escaped exceptions to the uncaught-error
 * hook.
 */
#include "engine/guarded_application.h"

#include "async/uncaught_error.h"

namespace platform {

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportUncaughtError(Error::current());
    }
    // Reached only after an exception; a normal dispatch has already returned Qt's answer.
    return false;
}

} // namespace platform
