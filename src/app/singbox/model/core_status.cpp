/*
 * Translates the core's replies into the app's status, and a status into a connection failure or a
 * text. A stopped reply may gain an alert from its message type; getCoreAlert() later turns that
 * alert and the message into a specific failure, or into a general one when no specific type fits.
 */
#include "singbox/model/core_status.h"

#include "kcore.pb.h"

namespace {

// Several core message types share one alert, and any type not listed becomes emptyConfiguration,
// which getCoreAlert() presents as an invalid configuration.
CoreAlert alertOf(kcore::MessageType type) {
    switch (type) {
    case kcore::START_COMMAND_SERVER:
        return CoreAlert::startCommandServer;
    case kcore::CREATE_SERVICE:
        return CoreAlert::createService;
    case kcore::START_SERVICE:
    case kcore::UNEXPECTED_ERROR:
    case kcore::INSTANCE_NOT_STOPPED:
    case kcore::INSTANCE_NOT_STARTED:
    case kcore::INSTANCE_NOT_FOUND:
    case kcore::ALREADY_STARTED:
        return CoreAlert::startService;
    default:
        return CoreAlert::emptyConfiguration;
    }
}

} // namespace

CoreStatus CoreStatus::fromCoreInfo(const kcore::CoreInfoResponse& reply) {
    switch (reply.core_state()) {
    case kcore::STOPPED: {
        std::optional<CoreAlert> alert;
        // These two types mean a stop without a failure, so no alert is set and getCoreAlert()
        // returns nothing.
        if (reply.message_type() != kcore::EMPTY && reply.message_type() != kcore::ALREADY_STOPPED)
            alert = alertOf(reply.message_type());
        // The message is present even when empty, so this status differs under == from a plain
        // stopped(), which has none.
        return stopped(alert, QString::fromStdString(reply.message()));
    }
    case kcore::STARTING:
        return starting();
    case kcore::STARTED:
        return started();
    case kcore::STOPPING:
        return stopping();
    case kcore::HOT_RELOADING:
        return hotReloading();
    case kcore::WAITING:
        return waiting();
    case kcore::NO_AVAILABLE_PROXIES:
        return noAvailableProxies();
    default:
        throw std::runtime_error("unexpected status [" + reply.ShortDebugString() + "]");
    }
}

std::optional<ConnectionFailure> CoreStatus::getCoreAlert() const {
    const auto* stoppedCore = std::get_if<CoreStopped>(&value_);
    if (!stoppedCore || !stoppedCore->alert)
        return std::nullopt;
    const auto& m = stoppedCore->message;
    switch (*stoppedCore->alert) {
    case CoreAlert::emptyConfiguration:
        return InvalidConfig(m);
    case CoreAlert::requestNotificationPermission:
        return MissingNotificationPermission(m);
    case CoreAlert::requestVPNPermission:
        return MissingVpnPermission(m);
    // These have no failure type of their own and share the general one below.
    case CoreAlert::startCommandServer:
    case CoreAlert::createService:
    case CoreAlert::startService:
    case CoreAlert::alreadyStarted:
    case CoreAlert::startFailed:
        break;
    }
    const QString text = enumName(*stoppedCore->alert) + QStringLiteral(" - ") + m.value_or(QStringLiteral("null"));
    // The exception thrown is the QString itself, so a handler for std::exception does not catch
    // it.
    return UnexpectedConnectionFailure(std::make_exception_ptr(text));
}

QString CoreStatus::toString() const {
    if (const auto* s = std::get_if<CoreStopped>(&value_)) {
        return QStringLiteral("CoreStatus.stopped(alert: ") +
               (s->alert ? enumText(*s->alert) : QStringLiteral("null")) + QStringLiteral(", message: ") +
               s->message.value_or(QStringLiteral("null")) + QLatin1Char(')');
    }
    // Indexed by the variant's position: CoreStarted is alternative 4 and gives "started". Entry 0
    // is a filler, as CoreStopped has returned above.
    static const char* const names[] = {"", "starting", "waiting", "noAvailableProxies", "started", "stopping",
                                        "hotReloading"};
    return QStringLiteral("CoreStatus.") + QLatin1String(names[value_.index()]) + QStringLiteral("()");
}
