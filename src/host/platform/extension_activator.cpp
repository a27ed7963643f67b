/*
 * Records activation requests and, with autoComplete_ set, answers them through the event loop.
 */
#include "platform/extension_activator.h"

#include <QCoreApplication>
#include <QTimer>

namespace host {

void FakeExtensionActivator::submitActivation(const QString& extensionIdentifier, ActivationDelegate* delegate) {
    requests.push_back({extensionIdentifier, delegate});
    // The zero timer keeps requestFinished from running inside submitActivation, before the caller
    // has it back.
    if (autoComplete_)
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [delegate] { delegate->requestFinished(ActivationResult::completed); });
}

} // namespace host
