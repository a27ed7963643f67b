#pragma once

#include "platform/extension_activator.h"
#include "vpn/vpn_channel.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace host {

// How far the activation of the packet-tunnel system extension has come in this run.
struct ActivationFailed {
    QString reason;
    friend bool operator==(const ActivationFailed&, const ActivationFailed&) = default;
};
enum class ActivationPhase { idle, activating, waitingForApproval, activated, requiresReboot };
using ExtensionActivationState = std::variant<ActivationFailed, ActivationPhase>;

// "activation" in the state map, and its "message" when it has one.
QString activationName(const ExtensionActivationState& state);
std::optional<QString> activationMessage(const ExtensionActivationState& state);

namespace activation_text {
inline constexpr char approval[] =
    "Allow the Korvane VPN extension in System Settings, then return to Korvane and connect again.";
inline constexpr char stillInstalling[] =
    "macOS is still installing the Korvane system extension. Try connecting again when it finishes.";
inline constexpr char alreadyInProgress[] = "An extension activation request is already in progress.";
inline constexpr char restart[] = "Restart your Mac to finish installing the Korvane VPN extension.";
inline constexpr char unknownResult[] = "macOS returned an unknown extension activation result.";
inline constexpr char unknownResultReason[] = "Unknown activation result";
inline constexpr char cancelled[] = "VPN connection cancelled.";
} // namespace activation_text

// Asks for the system extension's activation before a start and keeps the outcome; the delegate of its own
// requests. Everything runs on the GUI thread.
class SystemExtensionController final : public ActivationDelegate {
public:
    using Completion = std::function<void(std::optional<VpnError>)>;

    SystemExtensionController(ExtensionActivator& activator, QString extensionIdentifier);

    const QString& extensionIdentifier() const { return extensionIdentifier_; }
    const ExtensionActivationState& activationState() const { return state_; }

    // The completion runs once: at once, when the system answers, or when the activation is cancelled. No error
    // means the start may go on.
    void activate(Completion completion);
    void cancelPendingActivation();

    std::function<void()> onStateChanged;

    void requestNeedsUserApproval() override;
    void requestFinished(ActivationResult result) override;
    void requestFailed(const VpnError& error) override;
    ReplacementAction actionForReplacing(const QString& installedVersion, const QString& newVersion) override;

private:
    void setState(ExtensionActivationState state);
    void finish(ExtensionActivationState state, std::optional<VpnError> error);

    ExtensionActivator& activator_;
    QString extensionIdentifier_;
    ExtensionActivationState state_ = ActivationPhase::idle;
    Completion completion_;
};

} // namespace host
