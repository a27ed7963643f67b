#pragma once

#include "channel/encodable_value.h"
#include "channel/method_result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace host {

// The VPN channel pair App's core interface talks to.
inline constexpr char kVpnMethodChannel[] = "com.korvane.app/macos-vpn";
inline constexpr char kVpnStatusChannel[] = "com.korvane.app/macos-vpn-status";

// Host errors: the domain of the errors the host raises itself, and their codes.
inline constexpr char kVpnErrorDomain[] = "app.korvane.macos-vpn";
enum class VpnErrorCode { general = 1, approvalRequired = 2 };

// Channel error codes.
inline constexpr char kVpnChannelError[] = "MACOS_VPN";
inline constexpr char kVpnApprovalRequiredError[] = "MACOS_VPN_APPROVAL_REQUIRED";

// A failure on the VPN path: one the host raises (kVpnErrorDomain) or one of the system layer, passed on as it is.
struct VpnError {
    QString domain;
    int code = 1;
    QString message;

    static VpnError host(QString message, VpnErrorCode code = VpnErrorCode::general) {
        return {QString::fromLatin1(kVpnErrorDomain), static_cast<int>(code), std::move(message)};
    }
    friend bool operator==(const VpnError&, const VpnError&) = default;
};

// The channel error a failed call is answered with: "MACOS_VPN_APPROVAL_REQUIRED" for the host's approval error,
// "MACOS_VPN" for everything else; the message is the error's text, no details.
platform::MethodError channelErrorOf(const VpnError& error);

// The arguments of "start", as both paths read them.
struct StartArguments {
    QString configContent;
    QString settingsJson;
    QString configName; // "Korvane" unless given as text (an empty text stays empty)
    bool disableMemoryLimit = false;
    bool proxyOnly = false;
    // By name; empty unless the argument was a map whose every value is a byte block.
    QList<std::pair<QString, QByteArray>> resources;

    // Nothing when arguments is no map, "configContent" is missing, empty or no text, or "settingsJSON" is
    // missing or no text.
    static std::optional<StartArguments> parse(const platform::EncodableValue& arguments);
};

inline constexpr char kDefaultConfigName[] = "Korvane";

} // namespace host
