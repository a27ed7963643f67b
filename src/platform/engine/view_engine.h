#pragma once

#include "channel/in_process_messenger.h"
#include "engine/engine.h"

#include <QString>

#include <memory>

class QLibrary;
class QWidget;

namespace platform {

// The host's half of the engine: owns the view App draws into and the messenger pair, and loads App's library.
class ViewEngine final : public Engine {
public:
    ViewEngine();
    ~ViewEngine() override;

    // The view to install in the host's window; the window takes ownership.
    QWidget* rootView() override { return root_; }
    BinaryMessenger& messenger() override { return messengers_.appEnd(); }
    BinaryMessenger& hostMessenger() { return messengers_.hostEnd(); }
    // Installs the handler in the host's own copy of the uncaught-error hook, which GuardedApplication reports to.
    void setUncaughtErrorHandler(UncaughtErrorHandler handler) override;

    // Loads the library at path and runs its entry point. Returns an empty text on success, else the error.
    QString run(const QString& libraryPath);

private:
    QWidget* root_;
    InProcessMessengerPair messengers_;
    std::unique_ptr<QLibrary> library_;
};

} // namespace platform
