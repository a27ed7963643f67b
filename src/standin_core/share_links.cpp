/*
 * Turns share links into outbound objects. splitLink() cuts a line into its parts, linkOutbound()
 * builds the outbound for the scheme, and readShareLink() then checks the result and tells a link
 * to skip from one to refuse. The port carries that difference through the builders: 0 means that
 * none was written and the link is skipped, while kBadPort passes them and is refused at the end.
 * configFromShareLinks() runs this line by line and makes the tags unique.
 */
#include "share_links.h"

#include "base64.h"
#include "json_text.h"
#include "utf8_text.h"

#include "core/utils/profile_limits.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

namespace standin {

namespace {

using Json = nlohmann::ordered_json;

struct LinkParts {
    std::string scheme;
    std::string userinfo;
    std::string host;
    std::uint32_t port = 0;
    std::string fragment;
    std::string body; // everything between "://" and "#", for the Base64 forms
};

std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        // Both digits must be read for an escape to count: "%41" gives "A", while "%4G" and a "%"
        // with fewer than two characters after it stay as they are.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr == text.data() + i + 3) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A port written but not a whole number from 1 to 65535 ("0", "70000", "-5", "443.5"): the link is refused with a
// reason rather than left out without one.
constexpr std::uint32_t kBadPort = 0xFFFFFFFF;

// 0 when no port is written.
std::uint32_t parsePort(std::string_view text) {
    if (text.empty())
        return 0;
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars takes no sign for an unsigned value and stops at the first non-digit, so "-5"
    // fails and "443.5" ends early; both give kBadPort.
    return error == std::errc() && end == text.data() + text.size() && port > 0 && port <= 65535 ? port : kBadPort;
}

// "host:port" or "[v6]:port".
bool splitHostPort(std::string_view hostPort, LinkParts& parts) {
    const auto colon = hostPort.rfind(':');
    // In "[::1]" the last colon belongs to the address, so a closing bracket at the end means that
    // no port is written.
    if (colon == std::string_view::npos || hostPort.ends_with(']'))
        return false;
    auto host = hostPort.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    parts.host = std::string(host);
    parts.port = parsePort(hostPort.substr(colon + 1));
    return !parts.host.empty() && parts.port != 0;
}

std::optional<LinkParts> splitLink(std::string_view link) {
    const auto separator = link.find("://");
    if (separator == std::string_view::npos)
        return std::nullopt;
    LinkParts parts;
    parts.scheme = std::string(link.substr(0, separator));
    std::ranges::transform(parts.scheme, parts.scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    auto rest = link.substr(separator + 3);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = percentDecode(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    // Kept undecoded and uncut, since Base64 may itself contain "/", at which the authority below
    // ends.
    parts.body = std::string(rest);
    const auto authority = rest.substr(0, rest.find_first_of("/?"));
    // The last "@" splits, so a password may contain one. Decoding comes after the split, so an
    // escaped "@" cannot move it.
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos)
        parts.userinfo = percentDecode(authority.substr(0, at));
    // The result is not needed here: the builders that use host and port test them, and the Base64
    // forms have neither in this place.
    splitHostPort(at == std::string_view::npos ? authority : authority.substr(at + 1), parts);
    return parts;
}

std::string jsonText(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end())
        return {};
    // A port may be written as 443 or "443"; both give the text "443".
    return found->is_string() ? found->get<std::string>() : found->is_number() ? found->dump() : std::string();
}

std::optional<Json> vmessOutbound(const LinkParts& parts) {
    const auto decoded = base64Decode(parts.body);
    if (!decoded)
        return std::nullopt;
    const auto fields = readJson(*decoded).value_or(Json());
    if (!fields.is_object())
        return std::nullopt;
    Json outbound{{"type", "vmess"},
                  {"tag", jsonText(fields, "ps")},
                  {"server", jsonText(fields, "add")},
                  {"server_port", parsePort(jsonText(fields, "port"))},
                  {"uuid", jsonText(fields, "id")}};
    if (outbound["server"].get<std::string>().empty() || outbound["server_port"] == 0 ||
        outbound["uuid"].get<std::string>().empty())
        return std::nullopt;
    return outbound;
}

// Taken by value because the legacy form fills in host and port from the decoded text.
std::optional<Json> shadowsocksOutbound(LinkParts parts) {
    std::string credential = parts.userinfo;
    if (credential.empty()) { // legacy form: the whole "method:password@host:port" is Base64
        const auto decoded = base64Decode(parts.body.substr(0, parts.body.find('?')));
        const auto at = decoded ? decoded->rfind('@') : std::string::npos;
        if (at == std::string::npos || !splitHostPort(std::string_view(*decoded).substr(at + 1), parts))
            return std::nullopt;
        credential = decoded->substr(0, at);
    } else if (credential.find(':') == std::string::npos) {
        // The userinfo may be Base64 of "method:password"; a failed decode leaves an empty
        // credential, which the colon test below turns down.
        credential = base64Decode(credential).value_or(std::string());
    }
    // The first colon ends the method, so "m:a:b" gives the method "m" and the password "a:b".
    const auto colon = credential.find(':');
    if (colon == std::string::npos || colon == 0 || parts.host.empty() || parts.port == 0)
        return std::nullopt;
    return Json{{"type", "shadowsocks"},
                {"tag", parts.fragment},
                {"server", parts.host},
                {"server_port", parts.port},
                {"method", credential.substr(0, colon)},
                {"password", credential.substr(colon + 1)}};
}

std::optional<Json> linkOutbound(const LinkParts& parts);

// What a line gives: an outbound, nothing (not a link this core reads), or the reason a link is refused.
struct LineOutcome {
    // At most one of the two members is filled; neither means that the line is skipped.
    std::optional<Json> outbound;
    std::string refusal;
};

// The tag is made the text the configuration will hold (valid UTF-8) before tags are made unique: "#%FF" and "#%FE"
// both read as U+FFFD, and only then do they get two tags. A credential that is not UTF-8 text cannot be written as
// it is, and is refused rather than silently changed.
bool hasControlBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // char may be signed; without the cast a UTF-8 byte such as 0xC3 would be negative and
        // count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// Any text of the outbound, decoded from the link's escapes (a tag "nul%00name" included).
bool holdsControlBytes(const Json& value) {
    if (value.is_string())
        return hasControlBytes(value.get_ref<const std::string&>());
    if (value.is_structured()) {
        for (const auto& [key, member] : value.items()) {
            if (hasControlBytes(key) || holdsControlBytes(member))
                return true;
        }
    }
    return false;
}

// Refusals start only after an outbound was built, so an unknown scheme or a link without server
// or credential gives an empty outcome, even with control characters in it.
LineOutcome readShareLink(std::string_view link) {
    const auto parts = splitLink(link);
    if (!parts)
        return {};
    auto outbound = linkOutbound(*parts);
    if (!outbound)
        return {};
    // Control characters have no place in a link, and would reach the stored configuration.
    if (hasControlBytes(link) || holdsControlBytes(*outbound))
        return {std::nullopt, "a " + parts->scheme + " link holds a control character"};
    if ((*outbound)["server_port"] == kBadPort)
        return {std::nullopt, "the port of a " + parts->scheme + " link is not a whole number from 1 to 65535"};
    // Only the key the outbound has is tested: a vless or vmess link has "uuid", the others
    // "password".
    for (const char* key : {"password", "uuid"}) {
        const auto found = outbound->find(key);
        if (found != outbound->end() && found->is_string() &&
            validUtf8(found->get_ref<const std::string&>()) != found->get_ref<const std::string&>())
            return {std::nullopt, std::string("the ") + key + " of a " + parts->scheme + " link is not UTF-8 text"};
    }
    (*outbound)["tag"] = validUtf8((*outbound)["tag"].get<std::string>());
    return {std::move(outbound), {}};
}

std::optional<Json> linkOutbound(const LinkParts& parts) {
    if (parts.scheme == "vmess")
        return vmessOutbound(parts);
    if (parts.scheme == "ss")
        return shadowsocksOutbound(parts);
    const char* type = nullptr;
    const char* credentialKey = "password";
    if (parts.scheme == "vless") {
        type = "vless";
        credentialKey = "uuid";
    } else if (parts.scheme == "trojan") {
        type = "trojan";
    } else if (parts.scheme == "hysteria2" || parts.scheme == "hy2") {
        type = "hysteria2";
    }
    if (type == nullptr || parts.host.empty() || parts.port == 0 || parts.userinfo.empty())
        return std::nullopt;
    return Json{{"type", type},
                {"tag", parts.fragment},
                {"server", parts.host},
                {"server_port", parts.port},
                {credentialKey, parts.userinfo}};
}

} // namespace

std::optional<nlohmann::ordered_json> outboundFromShareLink(std::string_view link) {
    // The reason is dropped, so a refused link looks the same as an unreadable one.
    return readShareLink(link).outbound;
}

// A refused line fails the whole text, while an unreadable one is passed over.
std::expected<nlohmann::ordered_json, std::string> configFromShareLinks(std::string_view text) {
    Json outbounds = Json::array();
    std::unordered_set<std::string> tags;
    // Per base tag, the number to try next: numbers below it are taken already, and tags are never released, so
    // each base resumes where it stopped instead of probing from 2 again (which made long lists quadratic).
    std::unordered_map<std::string, int> nextNumber;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Blank and skipped lines count too, so errors and default tags name the line as it stands
        // in the text.
        ++lineNumber;
        // This also takes off the "\r" of a CRLF text, which would otherwise be refused as a
        // control character.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.remove_suffix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            line.remove_prefix(1);
        auto [outbound, refusal] = readShareLink(line);
        if (!refusal.empty())
            return std::unexpected("line " + std::to_string(lineNumber) + ": " + refusal);
        if (!outbound)
            continue;
        // Tested before adding, so exactly maxProfileOutbounds links are accepted and the next
        // readable one fails.
        if (outbounds.size() == static_cast<std::size_t>(maxProfileOutbounds))
            return std::unexpected("more than " + std::to_string(maxProfileOutbounds) + " share links");
        auto base = (*outbound)["tag"].get<std::string>();
        if (base.empty())
            base = (*outbound)["type"].get<std::string>() + '-' + std::to_string(lineNumber);
        auto tag = base;
        if (tags.contains(tag)) {
            // n refers to the map's own value, so its increments last. For the tags "A", "A", "A
            // (2)", "A" the results are "A", "A (2)", "A (2) (2)" and "A (3)".
            int& n = nextNumber.try_emplace(base, 2).first->second;
            do
                tag = base + " (" + std::to_string(n++) + ')';
            while (tags.contains(tag));
        }
        tags.insert(tag);
        (*outbound)["tag"] = tag;
        outbounds.push_back(std::move(*outbound));
    }
    if (outbounds.empty())
        return std::unexpected(std::string("no share link could be read"));
    return Json{{"outbounds", std::move(outbounds)}};
}

} // namespace standin
