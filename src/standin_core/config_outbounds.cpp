/*
 * Reads a configuration text into a JSON object and picks out the entries that carry proxy
 * traffic, with their server, detour and the reason they count as insecure. parseConfigJson yields
 * the kind of object that proxyOutbounds walks, "outbounds" first and then "endpoints", keeping
 * the order of the entries. The first malformed part ends the walk with a reason, so a caller gets
 * the complete list or none of it. The small field readers turn a missing or mistyped field into
 * an empty value.
 */
#include "config_outbounds.h"

#include "json_text.h"

#include "core/utils/profile_limits.h"

#include <set>

namespace standin {

namespace {

// A type that is not listed here, even a missing one read as "", counts as a proxy.
const std::set<std::string, std::less<>> kNonProxyTypes{"direct", "block", "dns", "selector", "urltest"};

std::string text(const nlohmann::ordered_json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Gives 0 both for a missing port and for one that is not an unsigned number. The conversion to 32
// bits checks no range, so portProblem has to pass the value first.
std::uint32_t port(const nlohmann::ordered_json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number_unsigned() ? found->get<std::uint32_t>() : 0;
}

// A port, where one is written, is a whole JSON number from 1 to 65535, as a core reads it: not 0, 70000, -5,
// 443.5 nor the text "443". The reason names the entry, else nothing.
std::string portProblem(const nlohmann::ordered_json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    // Read as 64 bits, so that 4294967739 is refused; cut to 32 bits it would look like 443.
    if (found == object.end() || (found->is_number_unsigned() && found->get<std::uint64_t>() >= 1 &&
                                  found->get<std::uint64_t>() <= 65535))
        return {};
    return where + ": \"" + key + "\" is not a whole number from 1 to 65535";
}

bool flag(const nlohmann::ordered_json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// The first match wins: a shadowsocks entry with method "rc4" and unverified TLS gives
// "tls_insecure", not "weak_cipher".
std::string insecureReasonOf(const nlohmann::ordered_json& entry, const std::string& type) {
    const auto tls = entry.find("tls");
    const bool tlsOn = tls != entry.end() && tls->is_object() && flag(*tls, "enabled");
    if (tlsOn && flag(*tls, "insecure") && !tls->contains("certificate_public_key_sha256"))
        return "tls_insecure";
    if (type == "shadowsocks") {
        const std::string method = text(entry, "method");
        // TLS around the connection makes up for the method "none", while the methods below are
        // reported with or without it.
        if (method == "none" && !tlsOn)
            return "no_cipher";
        if (method == "table" || method == "rc4" || method == "rc4-md5" || method == "xor")
            return "weak_cipher";
    }
    if ((type == "http" || type == "socks") && !tlsOn)
        return "plaintext";
    return {};
}

// Groups, direct entries and the like count too. A section that is missing or not a list adds
// nothing; proxyOutbounds reports the latter itself.
std::size_t entryCount(const nlohmann::ordered_json& config) {
    std::size_t entries = 0;
    for (const char* section : {"outbounds", "endpoints"}) {
        const auto list = config.find(section);
        if (list != config.end() && list->is_array())
            entries += list->size();
    }
    return entries;
}

} // namespace

std::expected<nlohmann::ordered_json, std::string> parseConfigJson(std::string_view text) {
    auto config = readJsonText(text);
    if (!config)
        return std::unexpected("the configuration is not readable JSON: " + config.error());
    if (!config->is_object())
        return std::unexpected(std::string("the configuration is not a JSON object"));
    // Without the move, returning *config would copy the whole tree.
    return std::move(*config);
}

std::expected<std::vector<ProxyOutbound>, std::string> proxyOutbounds(const nlohmann::ordered_json& config) {
    // Comes before the walk, so an oversized configuration is refused without building a list. A
    // total equal to the limit still passes.
    if (const auto entries = entryCount(config); entries > static_cast<std::size_t>(maxProfileOutbounds))
        return std::unexpected("the configuration has " + std::to_string(entries) + " outbounds and endpoints, more than " +
                               std::to_string(maxProfileOutbounds));
    std::vector<ProxyOutbound> proxies;
    for (const char* section : {"outbounds", "endpoints"}) {
        const auto list = config.find(section);
        if (list == config.end())
            continue;
        if (!list->is_array())
            return std::unexpected("\"" + std::string(section) + "\" is not a list");
        for (const auto& entry : *list) {
            if (!entry.is_object())
                return std::unexpected("an entry of \"" + std::string(section) + "\" is not an object");
            const std::string where = "the " + std::string(section) + " entry \"" + text(entry, "tag") + "\"";
            // Ports are checked before the entry's tag and type, so a bad port in a "direct" or
            // untagged entry also fails the whole configuration.
            if (auto problem = portProblem(entry, "server_port", where); !problem.empty())
                return std::unexpected(std::move(problem));
            if (const auto peers = entry.find("peers"); peers != entry.end() && peers->is_array()) {
                for (const auto& peer : *peers) {
                    if (!peer.is_object())
                        continue;
                    if (auto problem = portProblem(peer, "port", where + ", a peer"); !problem.empty())
                        return std::unexpected(std::move(problem));
                }
            }
            // Filled by position: most fields are strings, so reordering them in ProxyOutbound
            // would compile and silently swap values.
            ProxyOutbound proxy{text(entry, "tag"), text(entry, "type"), text(entry, "server"),
                                port(entry, "server_port"), text(entry, "detour"), {}};
            proxy.insecureReason = insecureReasonOf(entry, proxy.type);
            if (proxy.tag.empty() || kNonProxyTypes.contains(proxy.type))
                continue;
            // WireGuard-like endpoints name their server in the first peer.
            if (const auto peers = entry.find("peers"); proxy.host.empty() && peers != entry.end() &&
                                                        peers->is_array() && !peers->empty() &&
                                                        peers->front().is_object()) {
                // Host and port are replaced together, so a "server_port" read above does not end
                // up beside a peer's address. The port is 0 if the peer names none.
                proxy.host = text(peers->front(), "address");
                proxy.port = port(peers->front(), "port");
            }
            proxies.push_back(std::move(proxy));
        }
    }
    return proxies;
}

} // namespace standin
