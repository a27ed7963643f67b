/*
 * Invents plausible exit data for an outbound from nothing but its tag. exitInfoOf hashes the tag
 * and takes the address, organisation and network number from that one hash, and the region too
 * unless regionOf finds a flag, so a tag gives the same answer each time. chainHopOf reads the
 * settings and describes the extra hop they ask for, reusing the same hash and, for one of the two
 * kinds, exitInfoOf.
 */
#include "exit_info.h"

#include "config_outbounds.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace standin {
namespace {

// FNV-1a in 64 bits; the multiplication is meant to wrap. Unlike std::hash, its result does not
// depend on the standard library.
std::uint64_t hashOf(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// The two letters of the first pair of regional indicator symbols (UTF-8 F0 9F 87 A6..BF) in the text.
std::optional<std::string> regionOf(std::string_view tag) {
    // Reads one symbol at a byte offset and gives its letter, or nothing if the four bytes do not
    // match or run past the end.
    const auto indicator = [&](size_t at) -> std::optional<char> {
        if (at + 4 > tag.size() || static_cast<unsigned char>(tag[at]) != 0xF0 ||
            static_cast<unsigned char>(tag[at + 1]) != 0x9F || static_cast<unsigned char>(tag[at + 2]) != 0x87)
            return std::nullopt;
        const auto last = static_cast<unsigned char>(tag[at + 3]);
        if (last < 0xA6 || last > 0xBF)
            return std::nullopt;
        return static_cast<char>('A' + (last - 0xA6));
    };
    // Moves on byte by byte, since a flag may stand anywhere in the tag. F0 9F 87 A9 F0 9F 87 AA
    // gives "DE", as A9 and AA lie 3 and 4 past A6.
    for (size_t at = 0; at + 8 <= tag.size(); ++at) {
        const auto first = indicator(at);
        const auto second = indicator(at + 4);
        if (first && second)
            return std::string{*first, *second};
    }
    return std::nullopt;
}

constexpr std::array<const char*, 7> commonRegions{"DE", "GB", "FR", "US", "CA", "NL", "TR"};
constexpr std::array<const char*, 6> organisations{"Hetzner Online GmbH", "OVH SAS", "Amazon.com, Inc.",
                                                   "DigitalOcean, LLC", "Cloudflare, Inc.", "Example Hosting Ltd"};

} // namespace

kcore::IpInfo exitInfoOf(const std::string& tag) {
    // The hash is divided by a different number before most remainders are taken, so the picks do
    // not simply move together. The last part of the address runs from 1 to 254, leaving out 0 and
    // 255.
    const auto hash = hashOf(tag);
    kcore::IpInfo info;
    // TEST-NET-3 and TEST-NET-2: addresses that are never anyone's.
    info.set_ip((hash % 2 ? "203.0.113." : "198.51.100.") + std::to_string(1 + hash / 7 % 254));
    info.set_country_code(regionOf(tag).value_or(commonRegions[hash / 3 % commonRegions.size()]));
    info.set_org(organisations[hash / 11 % organisations.size()]);
    // Gives 64496 to 64510, inside the range of AS numbers reserved for documentation.
    info.set_asn(static_cast<std::int32_t>(64496 + hash % 15));
    info.set_from_cache(false);
    return info;
}

std::optional<kcore::OutboundInfo> chainHopOf(const std::string& settingsJson) {
    const auto settings = parseConfigJson(settingsJson);
    // The order matters: the value's type is asked for only once the text has parsed and the key
    // is known to exist.
    if (!settings || !settings->contains("chain-status") || !(*settings)["chain-status"].is_string())
        return std::nullopt;
    const auto status = (*settings)["chain-status"].get<std::string>();
    if (status != "extra_security" && status != "unblocker")
        return std::nullopt;
    const bool extra = status == "extra_security";
    kcore::OutboundInfo hop;
    hop.set_tag(extra ? "extra-security§hide§hop" : "unblocker§hide§hop");
    hop.set_tag_display(extra ? "WARP" : "Psiphon");
    hop.set_type(extra ? "WireGuard" : "Psiphon");
    hop.set_status(kcore::READY);
    // The delay is hashed from the tag, so the tag must be set before this line. It lies between
    // 60 and 259.
    hop.set_url_test_delay(static_cast<std::int32_t>(60 + hashOf(hop.tag()) % 200));
    hop.set_is_visible(false);
    if (extra)
        *hop.mutable_ipinfo() = exitInfoOf(hop.tag());
    return hop;
}

} // namespace standin
