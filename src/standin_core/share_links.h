#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// One outbound from a vless://, vmess://, trojan://, ss://, hysteria2:// or hy2:// link; its "tag" is the link's
// fragment (empty when it has none). Nothing when the link is of another kind or lacks its server or credential.
std::optional<nlohmann::ordered_json> outboundFromShareLink(std::string_view link);

// A minimal configuration with one outbound per readable link of a text holding one link a line. Links without a
// fragment get "<type>-<line>" as tag; repeated tags get " (2)", " (3)" and so on.
std::expected<nlohmann::ordered_json, std::string> configFromShareLinks(std::string_view text);

} // namespace standin
