/*
 * Remembers how far the extension's activation has come and gives each waiting caller a single
 * answer. activate() replies at once where the state already settles it; otherwise it stores the
 * completion and submits a request with this object as delegate. The delegate callbacks record the
 * new state, notify onStateChanged, then hand the outcome to the stored completion. An approval
 * prompt or a cancel uses up the completion, yet a later system answer still updates the state
 * that the next activate() reads.
 */
#include "vpn/system_extension_controller.h"

namespace host {

QString activationName(const ExtensionActivationState& state) {
    if (std::holds_alternative<ActivationFailed>(state))
        return QStringLiteral("failed");
    switch (std::get<ActivationPhase>(state)) {
    case ActivationPhase::idle:
        return QStringLiteral("idle");
    case ActivationPhase::activating:
        return QStringLiteral("activating");
    case ActivationPhase::waitingForApproval:
        return QStringLiteral("waitingForApproval");
    case ActivationPhase::activated:
        return QStringLiteral("activated");
    case ActivationPhase::requiresReboot:
        return QStringLiteral("requiresReboot");
    }
    return QStringLiteral("idle");
}

std::optional<QString> activationMessage(const ExtensionActivationState& state) {
    if (const auto* failed = std::get_if<ActivationFailed>(&state))
        return failed->reason;
    // A failure has to be handled before this line, since std::get throws when the variant holds
    // the other type.
    if (std::get<ActivationPhase>(state) == ActivationPhase::waitingForApproval)
        return QString::fromLatin1(activation_text::approval);
    return std::nullopt;
}

SystemExtensionController::SystemExtensionController(ExtensionActivator& activator, QString extensionIdentifier)
    : activator_(activator)
    , extensionIdentifier_(std::move(extensionIdentifier)) {}

void SystemExtensionController::activate(Completion completion) {
    // Idle, requiresReboot and a stored failure all lead to a fresh request, so a failed
    // activation can be retried.
    if (const auto* phase = std::get_if<ActivationPhase>(&state_)) {
        switch (*phase) {
        case ActivationPhase::activated:
            return completion(std::nullopt);
        case ActivationPhase::activating:
            return completion(VpnError::host(QString::fromLatin1(activation_text::stillInstalling)));
        case ActivationPhase::waitingForApproval:
            return completion(
                VpnError::host(QString::fromLatin1(activation_text::approval), VpnErrorCode::approvalRequired));
        case ActivationPhase::idle:
        case ActivationPhase::requiresReboot:
            break;
        }
    }
    // finish() sets the state before it takes the completion. An activate() made from
    // onStateChanged after a failure therefore gets past the switch, and without this check would
    // overwrite the caller still waiting.
    if (completion_)
        return completion(VpnError::host(QString::fromLatin1(activation_text::alreadyInProgress)));
    // Stored before submitting, so that an answer arriving inside the submit call finds it.
    completion_ = std::move(completion);
    setState(ActivationPhase::activating);
    activator_.submitActivation(extensionIdentifier_, this);
}

// The state stays as it is: after a cancel while activating, activate() reports stillInstalling
// until the system answers.
void SystemExtensionController::cancelPendingActivation() {
    if (Completion pending = std::exchange(completion_, nullptr))
        pending(VpnError::host(QString::fromLatin1(activation_text::cancelled)));
}

void SystemExtensionController::requestNeedsUserApproval() {
    setState(ActivationPhase::waitingForApproval);
    if (Completion pending = std::exchange(completion_, nullptr))
        pending(VpnError::host(QString::fromLatin1(activation_text::approval), VpnErrorCode::approvalRequired));
}

void SystemExtensionController::requestFinished(ActivationResult result) {
    switch (result) {
    case ActivationResult::completed:
        return finish(ActivationPhase::activated, std::nullopt);
    case ActivationResult::willCompleteAfterReboot:
        return finish(ActivationPhase::requiresReboot, VpnError::host(QString::fromLatin1(activation_text::restart)));
    case ActivationResult::unknown:
        break;
    }
    finish(ActivationFailed{QString::fromLatin1(activation_text::unknownResultReason)},
           VpnError::host(QString::fromLatin1(activation_text::unknownResult)));
}

void SystemExtensionController::requestFailed(const VpnError& error) {
    finish(ActivationFailed{error.message}, error);
}

// Neither version is looked at, so the answer is the same for an older or equal one.
ReplacementAction SystemExtensionController::actionForReplacing(const QString&, const QString&) {
    return ReplacementAction::replace;
}

void SystemExtensionController::setState(ExtensionActivationState state) {
    state_ = std::move(state);
    if (onStateChanged)
        onStateChanged();
}

void SystemExtensionController::finish(ExtensionActivationState state, std::optional<VpnError> error) {
    setState(std::move(state));
    if (Completion pending = std::exchange(completion_, nullptr))
        pending(std::move(error));
}

} // namespace host
