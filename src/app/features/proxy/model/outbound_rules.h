#pragma once

#include <QString>

#include <kcore.pb.h>
#include <optional>

// What a proxy row shows.
enum class ProxyRowState { untested, ready, pingFailed, connecting, registering, searching, reconnecting, failed, resting };

// A delay test result in ms counts from 1 to 64999; 0 is untested, anything else failed.
constexpr bool isValidDelay(qint64 delay) {
    return delay >= 1 && delay <= 64999;
}

// The display rules of the core's outbounds, read the same way by every proxy view.
namespace OutboundInfoCard {

// The tag up to its first "§", trailing white space removed.
QString name(const kcore::OutboundInfo& info);
// tagDisplay as shown, then " → " and the detour's name when there is a detour that is not hidden.
QString nameWithDetour(const kcore::OutboundInfo& info);
// The type without its status mark unless the status is READY.
QString typeWithoutStatus(const kcore::OutboundInfo& info);
// An exit address that was just looked up, not remembered.
bool hasIp(const kcore::OutboundInfo& info);
ProxyRowState rowState(const kcore::OutboundInfo& info);
// The type says "Invalid", an optional colon, white space and then something.
bool isInvalid(const kcore::OutboundInfo& info);

} // namespace OutboundInfoCard

// The display name of a tag: up to its first "§", without trailing white space, control or bidi characters.
QString tagName(const QString& tag);
// A tag (or tag display) of the core as drawn whole: the core's tags come from subscriptions, so they lose control
// and bidi characters (outsideName). Calls to the core keep the tag as it is.
QString shownTag(const std::string& tag);

// A type text carrying a scanner endpoint: "label · 🔍 endpoint rest".
struct ScannerEndpoint {
    QString label;
    QString endpoint;
    QString rest;
    bool operator==(const ScannerEndpoint&) const = default;
};
std::optional<ScannerEndpoint> splitScannerEndpoint(const QString& type);

// "§hide§" marks an outbound never shown, named or shared on its own.
bool isHiddenTag(const QString& tag);
// The tag before its first " § ", trimmed; the whole tag trimmed when there is none.
QString baseTag(const QString& tag);
