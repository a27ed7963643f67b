/*
 * Builds the text of a JSON config full of made-up proxies. demoProfile asks proxyEntry for one
 * entry per index, and proxyEntry derives the place, tag, server name and protocol from remainders
 * of that index, so nothing is random and no state is kept between calls. The remainders have
 * different periods (16 places, 40 server states, 6 protocols), which mixes them over a long list.
 * The JSON type is the ordered one, so keys come out in the order they are assigned.
 */
#include "demo_profile.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

namespace standin {

namespace {

using Json = nlohmann::ordered_json;

// The code must be two capital ASCII letters, because flagOf counts each one from 'A'.
struct Place {
    const char* code;
    const char* city;
};

// proxyEntry numbers its tags with i / 16, which matches the 16 places here. With fewer places
// tags would repeat: with 15, rows 0 and 15 would both be Frankfurt 1.
constexpr std::array places{
    Place{"DE", "Frankfurt"}, Place{"GB", "London"},    Place{"FR", "Paris"},     Place{"US", "New York"},
    Place{"CA", "Toronto"},   Place{"NL", "Amsterdam"}, Place{"TR", "Istanbul"},  Place{"FI", "Helsinki"},
    Place{"SE", "Stockholm"}, Place{"JP", "Tokyo"},     Place{"SG", "Singapore"}, Place{"AE", "Dubai"},
    Place{"PL", "Warsaw"},    Place{"AT", "Vienna"},    Place{"CH", "Zurich"},    Place{"ES", "Madrid"},
};

// The flag emoji of a two-letter code: each letter becomes its regional indicator.
std::string flagOf(std::string_view code) {
    std::string flag;
    for (const char letter : code) {
        // 'D' is 3 past 'A', so it gives U+1F1E9 and the bytes F0 9F 87 A9. The lead byte is fixed
        // because these code points fit in the 18 bits of the three bytes after it.
        const char32_t point = 0x1F1E6 + static_cast<char32_t>(letter - 'A');
        flag += static_cast<char>(0xF0);
        flag += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        flag += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        flag += static_cast<char>(0x80 | (point & 0x3F));
    }
    return flag;
}

// The server name that gives row i its state: most answer, a few show each other state.
std::string serverOf(int i, const Place& place) {
    std::string city = place.city;
    for (char& c : city)
        c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string base = city + "-" + std::to_string(i) + ".example.net";
    // Nine of every 40 rows leave the default. Their remainders are odd, and so are their indexes,
    // so these states fall only on the protocol cases 1, 3 and default of proxyEntry.
    switch (i % 40) {
    case 7:
    case 23:
        return "down-" + std::to_string(i) + ".invalid";
    case 11:
    case 31:
        return "resting." + base;
    case 13:
        return "connecting." + base;
    case 17:
        return "searching." + base;
    case 19:
        return "reconnecting." + base;
    case 29:
        return "registering." + base;
    case 37:
        return "failed." + base;
    default:
        return base;
    }
}

Json proxyEntry(int i) {
    const Place& place = places[static_cast<std::size_t>(i) % places.size()];
    // The number counts the rounds through the places: row 0 is Frankfurt 1, row 16 is Frankfurt
    // 2. Row 4 leaves remainder 4 by nine and so ends in "Toronto 1 § 4".
    const std::string tag = flagOf(place.code) + " " + place.city + " " + std::to_string(i / 16 + 1) +
                            (i % 9 == 4 ? " § " + std::to_string(i) : std::string());
    Json entry = Json::object();
    entry["tag"] = tag;
    const std::string server = serverOf(i, place);
    switch (i % 6) {
    case 0:
        entry["type"] = "vless";
        entry["server"] = server;
        entry["server_port"] = 443;
        entry["uuid"] = "b831381d-6324-4d53-ad4f-8cda48b30811";
        entry["tls"] = {{"enabled", true}, {"server_name", server}};
        break;
    case 1:
        entry["type"] = "trojan";
        entry["server"] = server;
        entry["server_port"] = 443;
        entry["password"] = "demo-password";
        // Every twelfth trusts any certificate.
        entry["tls"] = {{"enabled", true}, {"insecure", i % 12 == 7}};
        break;
    case 2:
        entry["type"] = "shadowsocks";
        entry["server"] = server;
        entry["server_port"] = 8388;
        // This case sees the remainders 2, 8 and 14 of 18, so the three methods take equal turns.
        entry["method"] = i % 18 == 2 ? "none" : i % 18 == 8 ? "rc4-md5" : "2022-blake3-aes-128-gcm";
        entry["password"] = "ZGNvyi9uDJnoXr9zJEWbOO8syBHfAH4oxf==";
        break;
    case 3:
        entry["type"] = "hysteria2";
        entry["server"] = server;
        entry["server_port"] = 8443;
        entry["password"] = "demo-password";
        break;
    case 4:
        entry["type"] = "vmess";
        entry["server"] = server;
        entry["server_port"] = 443;
        entry["uuid"] = "5e4f2b1a-0c3d-4e5f-8a9b-0c1d2e3f4a5b";
        break;
    default:
        // Of the remainders 5, 11, 17, 23 and 29 that get here, only 5 becomes http. The port
        // below repeats the test, so the two must change together.
        entry["type"] = i % 30 == 5 ? "http" : "tuic";
        entry["server"] = server;
        entry["server_port"] = i % 30 == 5 ? 8080 : 443;
        break;
    }
    return entry;
}

} // namespace

// A count of zero or less skips the loop and leaves just the direct outbound.
std::string demoProfile(int count) {
    Json outbounds = Json::array();
    Json endpoints = Json::array();
    for (int i = 0; i < count; ++i)
        outbounds.push_back(proxyEntry(i));
    // A proxy behind a relay, and a WireGuard endpoint.
    if (count >= 4) {
        // The detour names another outbound by its tag, so it needs the first proxy to be in the
        // list already.
        outbounds.push_back({{"tag", "Relay exit"},
                             {"type", "vless"},
                             {"server", "exit.example.net"},
                             {"server_port", 443},
                             {"uuid", "0f6a7c2e-1b3d-4c5e-9f8a-7b6c5d4e3f2a"},
                             {"detour", outbounds[0]["tag"]}});
        endpoints.push_back({{"tag", flagOf("DE") + " WireGuard Berlin"},
                             {"type", "wireguard"},
                             {"address", {"10.14.0.2/32"}},
                             {"private_key", "cGzqE6Sox0ugPQEcw2P8RA1yIGAtGE8rOL4wHUTxm5HvaPK="},
                             {"peers", {{{"address", "berlin.example.net"}, {"port", 51820}}}}});
    }
    outbounds.push_back({{"tag", "direct"}, {"type", "direct"}});
    Json config = {{"outbounds", std::move(outbounds)}};
    // With fewer than four proxies the key is left out instead of holding an empty list.
    if (!endpoints.empty())
        config["endpoints"] = std::move(endpoints);
    // dump throws on text that is not valid UTF-8, so the bytes flagOf puts together must stay
    // well formed.
    return config.dump(2);
}

} // namespace standin
