#pragma once

#include "vpn/vpn_channel.h"

#include <QString>

#include <functional>
#include <vector>

namespace host {

enum class ActivationResult { completed, willCompleteAfterReboot, unknown };
enum class ReplacementAction { cancel, replace };

// Who hears how one activation request went. The callbacks arrive on the GUI thread.
class ActivationDelegate {
public:
    virtual ~ActivationDelegate() = default;
    virtual void requestNeedsUserApproval() = 0;
    virtual void requestFinished(ActivationResult result) = 0;
    virtual void requestFailed(const VpnError& error) = 0;
    virtual ReplacementAction actionForReplacing(const QString& installedVersion, const QString& newVersion) = 0;
};

// Submits activation requests for the packet-tunnel system extension.
class ExtensionActivator {
public:
    virtual ~ExtensionActivator() = default;
    // The delegate must outlive the request's callbacks.
    virtual void submitActivation(const QString& extensionIdentifier, ActivationDelegate* delegate) = 0;
};

// A scriptable activator: records every request and leaves the answers to the test, or (autoComplete, the Linux
// stand-in, which has no extensions to activate) answers "completed" on the next turn of the event loop.
class FakeExtensionActivator final : public ExtensionActivator {
public:
    explicit FakeExtensionActivator(bool autoComplete = false)
        : autoComplete_(autoComplete) {}

    void submitActivation(const QString& extensionIdentifier, ActivationDelegate* delegate) override;

    struct Request {
        QString identifier;
        ActivationDelegate* delegate;
    };
    std::vector<Request> requests;

private:
    bool autoComplete_;
};

} // namespace host
