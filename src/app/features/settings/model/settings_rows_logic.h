#pragma once

#include "core/preferences/preference_enums.h"
#include "singbox/model/option_enums.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class Translations;

// The checks, parsers and subtitle texts behind the option pages' rows; pure, so the pages stay thin.
namespace settings_rows {

// The code in a title's trailing parentheses ("Japan (jp)" gives "jp"); none for no such code.
std::optional<QString> flagCodeByTitle(const QString& title);

// A region's menu label: its presented name without the trailing code ("Iran (ir)" reads "Iran").
QString withoutTrailingCode(const QString& label);

// Whole decimal number, none for an empty or unreadable text.
std::optional<qint64> parseInteger(const QString& text);

// A valid port (1 to 65535, no leading zero) that is not the port the other row holds.
bool isPortOtherThan(const QString& text, qint64 otherPort);

// The longest secret or address a dialog takes; a longer paste is refused.
inline constexpr qsizetype maxTypedLength = 256;

// A proxy secret as typed: trimmed, empty (no secret) or 4 to maxTypedLength characters.
bool isAcceptableSecret(const QString& text);

// A resolver address: one word without blanks, an IP address, a host name or a URL with a host (tcp://, udp://,
// tls://, https://, quic://, h3://, dhcp://), or "local".
bool isResolverAddress(const QString& text);

// "TLS Hello", "1-1" … "1-5", else the stored text.
QString presentFragmentPackets(const Translations& t, const QString& value);

bool isVpnMode(ServiceMode mode);

// The proxy port row: " · closed in VPN mode" when the VPN is on and the port is not kept open.
QString localPortSubtitle(const Translations& t, qint64 port, ServiceMode mode, bool keptOpenInVpn);

// The redirect and direct port rows: " · closed in VPN mode, unless shared" when the VPN is on and not shared.
QString sharedPortSubtitle(const Translations& t, qint64 port, ServiceMode mode, bool sharedOnLan);

// The IPv6 change asks first only when it turns IPv6 on.
bool ipv6ChangeNeedsConfirmation(IPv6Mode stored, IPv6Mode chosen);

} // namespace settings_rows
