#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct ProxyOutbound {
    std::string tag;
    std::string type;
    std::string host;
    std::uint32_t port = 0;
    std::string detour;
    // Why the core would call it not secure: "plaintext", "no_cipher", "weak_cipher", "tls_insecure" or empty.
    std::string insecureReason;
};

// A configuration text as a JSON object, or why it is not one.
std::expected<nlohmann::ordered_json, std::string> parseConfigJson(std::string_view text);

// The entries of "outbounds" and "endpoints" that carry traffic themselves (not groups, direct, block or dns).
std::expected<std::vector<ProxyOutbound>, std::string> proxyOutbounds(const nlohmann::ordered_json& config);

} // namespace standin
