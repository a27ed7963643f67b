#pragma once

#include <QApplication>

namespace platform {

// The host's application object: an exception that escapes an event handler is reported to the uncaught-error
// hook (and the event counts as not handled) instead of unwinding through Qt's event loop.
class GuardedApplication final : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace platform
