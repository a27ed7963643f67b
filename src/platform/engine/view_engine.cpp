/*
 * Builds the root view and starts App: run() loads the library, looks up the entry point by name
 * and calls it with this engine, turning a failed load, a missing symbol or a nonzero status into
 * an error text.
 */
#include "engine/view_engine.h"

#include <QLibrary>
#include <QStackedLayout>
#include <QWidget>

namespace platform {

ViewEngine::ViewEngine() : root_(new QWidget) {
    root_->setObjectName(QStringLiteral("engineRootView"));
    auto* layout = new QStackedLayout(root_);
    layout->setContentsMargins(0, 0, 0, 0);
}

ViewEngine::~ViewEngine() {
    // App's library stays loaded until exit: its widgets and objects may outlive the engine during teardown.
    if (library_)
        library_->setLoadHints(QLibrary::PreventUnloadHint);
}

void ViewEngine::setUncaughtErrorHandler(UncaughtErrorHandler handler) {
    // The qualified name picks the free function; unqualified, the call would find this method and
    // recurse without end.
    platform::setUncaughtErrorHandler(std::move(handler));
}

QString ViewEngine::run(const QString& libraryPath) {
    library_ = std::make_unique<QLibrary>(libraryPath);
    // Set before load(), which passes the hint on to the system's loader.
    library_->setLoadHints(QLibrary::PreventUnloadHint);
    if (!library_->load())
        return library_->errorString();
    auto entry = reinterpret_cast<AppEntryPoint>(library_->resolve(kAppEntryPointName));
    if (!entry)
        return QStringLiteral("entry point %1 not found in %2").arg(QLatin1String(kAppEntryPointName), libraryPath);
    const int status = entry(this);
    return status == 0 ? QString() : QStringLiteral("entry point failed with status %1").arg(status);
}

} // namespace platform
