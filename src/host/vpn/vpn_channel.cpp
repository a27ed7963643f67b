/*
 * Translates between the channel's loosely typed values and the host's own types: failures become
 * channel errors on the way out, and the arguments of a start become a checked StartArguments on
 * the way in.
 */
#include "vpn/vpn_channel.h"

namespace host {

platform::MethodError channelErrorOf(const VpnError& error) {
    // Both parts must match, because codes are only meaningful within their domain: code 2 from
    // another domain is still reported as MACOS_VPN.
    const bool approval = error.domain == QLatin1String(kVpnErrorDomain) &&
                          error.code == static_cast<int>(VpnErrorCode::approvalRequired);
    return {QString::fromLatin1(approval ? kVpnApprovalRequiredError : kVpnChannelError), error.message, {}};
}

std::optional<StartArguments> StartArguments::parse(const platform::EncodableValue& arguments) {
    if (!arguments.isMap())
        return std::nullopt;
    const platform::EncodableMap& map = arguments.toMap();
    const platform::EncodableValue& content = map.value(u"configContent");
    const platform::EncodableValue& settings = map.value(u"settingsJSON");
    if (!content.isString() || content.toString().isEmpty() || !settings.isString())
        return std::nullopt;
    StartArguments parsed;
    parsed.configContent = content.toString();
    parsed.settingsJson = settings.toString();
    const platform::EncodableValue& name = map.value(u"configName");
    parsed.configName = name.isString() ? name.toString() : QString::fromLatin1(kDefaultConfigName);
    parsed.disableMemoryLimit = map.value(u"disableMemoryLimit").toBool();
    parsed.proxyOnly = map.value(u"proxyOnly").toBool();
    if (const platform::EncodableValue& resources = map.value(u"resources"); resources.isMap()) {
        for (const auto& [resourceName, bytes] : resources.toMap()) {
            // One value that is not bytes drops the whole set, including entries already added,
            // but does not fail the parse: with bytes, text, bytes, the loop stops at the second
            // and the list ends up empty.
            if (!bytes.isBytes()) {
                parsed.resources.clear();
                break;
            }
            parsed.resources.append({resourceName, bytes.toBytes()});
        }
    }
    return parsed;
}

} // namespace host
