/*
 * Supplies ready-made JSON to the configuration editor: whole outbounds by name, smaller snippets
 * by path and name, and the strings offered for a field. Each table is built by its make function
 * on first use, kept for the life of the program and not changed afterwards. Lookups scan a table
 * in order, compare exactly and hand out copies, or nullopt when nothing matches. Paths are dotted
 * and carry no list index, so config.outbounds.type stands for the type of whichever outbound is
 * being edited.
 */
#include "features/profile/editor/editor_templates.h"

using namespace Qt::StringLiterals;

namespace editor_templates {

namespace {

// Secrets (passwords, keys, ids) are left empty: a template must not connect with a sample credential, and the
// core refuses an outbound whose secret is missing until the user fills it in.
Json server() { return "127.0.0.1"; }
// Shared by the templates that name a server; warp and ssh set ports of their own.
constexpr int port = 1080;
constexpr const char* sampleHost = "tunnel.example.com";

// A vector keeps the templates in the order written here, which a map would not. Each name equals
// the template's type. The nlohmann library reads a brace list as an object when each element is a
// pair starting with a string; Json::array is spelled out where a list is meant, even for a single
// item.
std::vector<std::pair<QString, Json>> makeTemplates() {
    std::vector<std::pair<QString, Json>> t;
    // Names go through Latin-1, so a name with other characters would come out garbled.
    const auto add = [&t](const char* name, Json value) { t.emplace_back(QString::fromLatin1(name), std::move(value)); };
    // Ranges such as 1-10 are strings; a plain number would lose the upper bound.
    add("xray", Json{{"type", "xray"},
                     {"tag", "xray-out"},
                     {"xray_outbound_raw", Json::object()},
                     {"xray_fragment", Json{{"packets", "tlshello"}, {"interval", "1-10"}, {"length", "1-10"}}}});
    // The one template without a tag, so code that takes a template must not rely on that key
    // being there.
    add("warp", Json{{"type", "warp"},
                     {"key", ""},
                     {"host", ""},
                     {"port", 808},
                     {"noise", Json{{"fake_packets", Json{{"enabled", true},
                                                          {"count", "1-10"},
                                                          {"delay", "1-10"},
                                                          {"mode", "m4"}}}}}});
    // Shows both forms of a binding: one port as a number under port, and a span as a string under
    // portRanges. The ports live in the bindings, so there is no server_port.
    add("mieru", Json{{"type", "mieru"},
                      {"tag", "mieru-out"},
                      {"server", server()},
                      {"portBindings", Json::array({Json{{"protocol", "tcp"}, {"port", port}},
                                                    Json{{"protocol", "udp"}, {"portRanges", "1080-1090"}}})},
                      {"multiplexing", "high"},
                      {"handshake", "no_wait"}});
    add("naive", Json{{"type", "naive"},
                      {"tag", "naive-out"},
                      {"server", server()},
                      {"server_port", port},
                      {"username", ""},
                      {"password", ""},
                      {"tls", Json{{"enabled", true}}}});
    // This template and the next two name a domain and resolvers in place of server and
    // server_port. Their keys are not spelled alike (domain or domains, publicKey or public_key),
    // so lines cannot be copied from one to another unchanged.
    add("dnstt", Json{{"type", "dnstt"},
                      {"tag", "dnstt-out"},
                      {"domain", sampleHost},
                      {"publicKey", "publickey"},
                      {"resolvers", Json::array({"1.1.1.1:53", "8.8.8.8:53"})},
                      {"tunnel_per_resolver", 4}});
    add("masterdns", Json{{"type", "masterdns"},
                          {"tag", "masterdns-out"},
                          {"domains", Json::array({sampleHost})},
                          {"resolvers", Json::array({"1.1.1.1:53", "8.8.8.8:53"})},
                          {"encryption", "xor"},
                          {"key", ""}});
    add("soar", Json{{"type", "soar"},
                     {"tag", "soar-out"},
                     {"domain", sampleHost},
                     {"public_key", ""},
                     {"resolvers", Json::array({"auto"})}});
    add("vless", Json{{"type", "vless"},
                      {"tag", "vless-out"},
                      {"server", server()},
                      {"server_port", port},
                      {"uuid", ""},
                      {"flow", "xtls-rprx-vision"},
                      {"packet_encoding", ""}});
    add("vmess", Json{{"type", "vmess"},
                      {"tag", "vmess-out"},
                      {"server", server()},
                      {"server_port", port},
                      {"uuid", ""},
                      {"security", "auto"},
                      {"global_padding", false},
                      {"authenticated_length", true},
                      {"packet_encoding", ""}});
    add("trojan", Json{{"type", "trojan"},
                       {"tag", "trojan-out"},
                       {"server", server()},
                       {"server_port", port},
                       {"password", ""}});
    // The speed appears twice in each direction, as text with a unit and as a number in Mbps.
    // Change both together, or the template contradicts itself.
    add("hysteria", Json{{"type", "hysteria"},
                         {"tag", "hysteria-out"},
                         {"server", server()},
                         {"server_port", port},
                         {"up", "100 Mbps"},
                         {"up_mbps", 100},
                         {"down", "100 Mbps"},
                         {"down_mbps", 100},
                         {"obfs", ""},
                         {"auth", ""},
                         {"auth_str", ""},
                         {"recv_window_conn", 0},
                         {"recv_window", 0},
                         {"disable_mtu_discovery", false},
                         {"tls", Json{{"enabled", true}}}});
    // Unlike in hysteria, obfs is an object here with a type and a password of its own, separate
    // from the password that logs in.
    add("hysteria2", Json{{"type", "hysteria2"},
                          {"tag", "hy2-out"},
                          {"server", server()},
                          {"server_port", port},
                          {"up_mbps", 100},
                          {"down_mbps", 100},
                          {"obfs", Json{{"type", "salamander"}, {"password", ""}}},
                          {"password", ""},
                          {"tls", Json{{"enabled", true}}}});
    // With the 2022 methods the password is a base64 key of fixed length, 16 bytes for this one,
    // and not free text. Changing the method can therefore make a filled-in password unusable.
    add("shadowsocks", Json{{"type", "shadowsocks"},
                            {"tag", "ss-out"},
                            {"server", server()},
                            {"server_port", port},
                            {"method", "2022-blake3-aes-128-gcm"},
                            {"password", ""},
                            {"plugin", ""},
                            {"plugin_opts", ""},
                            {"udp_over_tcp", false}});
    // The version is a string, not a number.
    add("socks", Json{{"type", "socks"},
                      {"tag", "socks-out"},
                      {"server", server()},
                      {"server_port", port},
                      {"version", "5"},
                      {"username", ""},
                      {"password", ""},
                      {"udp_over_tcp", false}});
    // The one template whose tls block starts switched off; the block is there so that the user
    // has just the flag to turn.
    add("http", Json{{"type", "http"},
                     {"tag", "http-out"},
                     {"server", server()},
                     {"server_port", port},
                     {"username", ""},
                     {"password", ""},
                     {"path", ""},
                     {"headers", Json::object()},
                     {"tls", Json{{"enabled", false}}}});
    // The fake packet settings are flat keys here, whereas warp nests them under noise. reserved
    // holds three bytes of the WireGuard header, zero in the standard protocol, and the /32 makes
    // local_address a single address.
    add("wireguard", Json{{"type", "wireguard"},
                          {"tag", "wireguard-out"},
                          {"server", server()},
                          {"server_port", port},
                          {"system_interface", false},
                          {"gso", false},
                          {"interface_name", "wg0"},
                          {"local_address", Json::array({"10.0.0.2/32"})},
                          {"private_key", ""},
                          {"peer_public_key", ""},
                          {"pre_shared_key", ""},
                          {"reserved", Json::array({0, 0, 0})},
                          {"workers", 4},
                          {"mtu", 1408},
                          {"fake_packets", "1-10"},
                          {"fake_packets_size", "1-10"},
                          {"fake_packets_delay", "1-10"},
                          {"fake_packets_mode", "m4"}});
    // Turning zero_rtt_handshake on saves a round trip but allows early data to be replayed. The
    // heartbeat is a string with its unit.
    add("tuic", Json{{"type", "tuic"},
                     {"tag", "tuic-out"},
                     {"server", server()},
                     {"server_port", port},
                     {"uuid", ""},
                     {"password", ""},
                     {"congestion_control", "cubic"},
                     {"udp_relay_mode", "native"},
                     {"udp_over_stream", false},
                     {"zero_rtt_handshake", false},
                     {"heartbeat", "10s"},
                     {"tls", Json{{"enabled", true}}}});
    // Password and private key are both present because either can authenticate. client_version is
    // the identification string, which the protocol requires to begin with SSH-2.0- for version 2.
    add("ssh", Json{{"type", "ssh"},
                    {"tag", "ssh-out"},
                    {"server", server()},
                    {"server_port", 22},
                    {"user", "root"},
                    {"password", ""},
                    {"private_key", ""},
                    {"private_key_passphrase", ""},
                    {"host_key", Json::array({""})},
                    {"client_version", "SSH-2.0-OpenSSH_7.4p1"}});
    return t;
}

// The keys of a snippet are relative to the path of its group. The same setting therefore looks
// different in two groups: under config.outbounds.tls the utls snippet starts at utls, while under
// config.outbounds the reality snippet has to wrap it in tls.
std::vector<SnippetGroup> makeSnippets() {
    // Builds a new object on each call, so the snippets using it do not share one. The fingerprint
    // must stay one of those makeChoices offers.
    const auto utls = [] { return Json{{"enabled", true}, {"fingerprint", "chrome"}}; };
    std::vector<SnippetGroup> groups;
    groups.push_back({QStringLiteral("config.outbounds.transport"),
                      {{QStringLiteral("browser user-agent"),
                        Json{{"header",
                              Json{{"user-agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:128.0) Gecko/20100101 "
                                                  "Firefox/128.0"}}}}}}});
    groups.push_back({QStringLiteral("config.outbounds.tls"),
                      {{QStringLiteral("fragment"), Json{{"fragment", true}}},
                       {QStringLiteral("utls"), Json{{"utls", utls()}}}}});
    // Collected on its own because it is much longer than the other groups; add writes into it by
    // reference.
    SnippetGroup outbound{QStringLiteral("config.outbounds"), {}};
    const auto add = [&outbound](const char* name, Json value) {
        outbound.snippets.emplace_back(QString::fromLatin1(name), std::move(value));
    };
    add("tls fragment (dialer)",
        Json{{"tcp_fast_open", false}, {"tls_fragment", Json{{"enabled", true}, {"size", "1-10"}, {"sleep", "1-10"}}}});
    // max_streams is an alternative to the pair max_connections and min_streams, and 0 leaves it
    // unset. Set one or the other.
    add("multiplex", Json{{"multiplex", Json{{"enabled", true},
                                             {"protocol", "smux"},
                                             {"max_connections", 4},
                                             {"min_streams", 4},
                                             {"max_streams", 0},
                                             {"padding", false},
                                             {"brutal", Json{{"enabled", true}, {"up_mbps", 100}, {"down_mbps", 100}}}}}});
    // A reality client needs utls, so the snippet switches both on. The public key and short id
    // come from the server and start empty.
    add("reality", Json{{"tls", Json{{"enabled", true},
                                     {"server_name", ""},
                                     {"min_version", ""},
                                     {"max_version", ""},
                                     {"utls", utls()},
                                     {"reality", Json{{"enabled", true}, {"public_key", ""}, {"short_id", ""}}}}}});
    // Lists the common fields at neutral values. Setting insecure to true would accept any server
    // certificate.
    add("tls", Json{{"tls", Json{{"enabled", true},
                                 {"utls", utls()},
                                 {"disable_sni", false},
                                 {"insecure", false},
                                 {"server_name", ""},
                                 {"alpn", Json::array()},
                                 {"min_version", ""},
                                 {"max_version", ""},
                                 {"fragment", false}}}});
    // This snippet and those after it fill the same transport key with different types, so an
    // outbound can hold one of them at a time.
    add("websocket", Json{{"transport", Json{{"type", "ws"},
                                             {"path", ""},
                                             {"headers", Json::object()},
                                             {"max_early_data", 0},
                                             {"early_data_header_name", ""}}}});
    add("grpc", Json{{"transport", Json{{"type", "grpc"},
                                        {"service_name", "TunService"},
                                        {"idle_timeout", "15s"},
                                        {"ping_timeout", "15s"},
                                        {"permit_without_stream", false}}}});
    // Needs nothing beyond its type.
    add("quic", Json{{"transport", Json{{"type", "quic"}}}});
    // host is a list here but a single string in httpupgrade and xhttp.
    add("http", Json{{"transport", Json{{"type", "http"},
                                        {"host", Json::array()},
                                        {"path", ""},
                                        {"method", ""},
                                        {"headers", Json::object()},
                                        {"idle_timeout", "15s"},
                                        {"ping_timeout", "15s"}}}});
    add("httpupgrade",
        Json{{"transport", Json{{"type", "httpupgrade"}, {"host", ""}, {"path", ""}, {"headers", Json::object()}}}});
    add("xhttp", Json{{"transport", Json{{"type", "xhttp"}, {"host", ""}, {"path", ""}, {"headers", Json::object()}}}});
    // Must follow the last add, since outbound is left empty by the move.
    groups.push_back(std::move(outbound));
    return groups;
}

// An empty first entry lets a field be left blank; the two type lists have none, as an entry
// without a type has no meaning. The templates start flow, security, method and packet_encoding
// from values in these lists, so a value removed here has to be changed there as well.
std::vector<std::pair<QString, QStringList>> makeChoices() {
    // Shared by min_version and max_version. Each list stands alone, so nothing here stops a
    // minimum above the maximum.
    const QStringList versions{QString(), u"1.0"_s, u"1.1"_s, u"1.2"_s, u"1.3"_s};
    const QStringList networks{QString(), u"udp"_s, u"tcp"_s};
    return {
        {u"config.outbounds.flow"_s, {QString(), u"xtls-rprx-vision"_s}},
        {u"config.outbounds.security"_s,
         {QString(), u"auto"_s, u"none"_s, u"zero"_s, u"aes-128-gcm"_s, u"chacha20-poly1305"_s}},
        {u"config.outbounds.method"_s,
         {QString(), u"2022-blake3-aes-128-gcm"_s, u"2022-blake3-aes-256-gcm"_s, u"2022-blake3-chacha20-poly1305"_s,
          u"none"_s, u"aes-128-gcm"_s, u"aes-192-gcm"_s, u"aes-256-gcm"_s, u"chacha20-ietf-poly1305"_s,
          u"xchacha20-ietf-poly1305"_s}},
        {u"config.outbounds.plugin"_s, {QString(), u"obfs-local"_s, u"v2ray-plugin"_s}},
        {u"config.outbounds.network"_s, networks},
        {u"config.endpoints.network"_s, networks},
        {u"config.outbounds.multiplex.protocol"_s, {QString(), u"smux"_s, u"yamux"_s, u"h2mux"_s}},
        {u"config.outbounds.tls.min_version"_s, versions},
        {u"config.outbounds.tls.max_version"_s, versions},
        {u"config.outbounds.tls.utls.fingerprint"_s,
         {QString(), u"chrome"_s, u"chrome_psk"_s, u"chrome_psk_shuffle"_s, u"chrome_padding_psk_shuffle"_s,
          u"chrome_pq"_s, u"chrome_pq_psk"_s, u"firefox"_s, u"edge"_s, u"safari"_s, u"360"_s, u"qq"_s,
          u"ios"_s, u"android"_s, u"random"_s, u"randomized"_s}},
        {u"config.outbounds.packet_encoding"_s, {QString(), u"(none)"_s, u"xudp"_s, u"packetaddr"_s}},
        {u"config.outbounds.transport.type"_s,
         {QString(), u"http"_s, u"ws"_s, u"grpc"_s, u"quic"_s, u"httpupgrade"_s}},
        {u"config.outbounds.type"_s,
         {u"vless"_s, u"dnstt"_s, u"masterdns"_s, u"soar"_s, u"vmess"_s, u"trojan"_s, u"xray"_s,
          u"shadowsocks"_s, u"wireguard"_s, u"hysteria"_s, u"hysteria2"_s, u"tuic"_s, u"ssh"_s,
          u"shadowtls"_s, u"custom"_s, u"direct"_s, u"block"_s, u"socks"_s, u"http"_s, u"mieru"_s,
          u"naive"_s, u"anytls"_s}},
        {u"config.endpoints.type"_s, {u"wireguard"_s, u"awg"_s, u"warp"_s}},
    };
}

} // namespace

// The static local is built on the first call, which C++ makes thread-safe, and the returned
// reference stays valid until the program ends.
const std::vector<std::pair<QString, Json>>& outboundTemplates() {
    static const auto table = makeTemplates();
    return table;
}

// Returns a copy, so the caller can fill in the secrets without changing the table. The match is
// case-sensitive: vless is found, VLESS gives nullopt.
std::optional<Json> outboundTemplate(const QString& name) {
    for (const auto& [key, value] : outboundTemplates())
        if (key == name)
            return value;
    return std::nullopt;
}

// Built once and shared in the same way as the outbound templates.
const std::vector<SnippetGroup>& snippetGroups() {
    static const auto table = makeSnippets();
    return table;
}

// Path and name must both match: config.outbounds.tls with utls returns an object holding utls,
// while config.outbounds with utls gives nullopt. The scan goes on after a group without a match,
// so a second group with the same path would be searched too.
std::optional<Json> snippet(const QString& groupPath, const QString& name) {
    for (const SnippetGroup& group : snippetGroups()) {
        if (group.path != groupPath)
            continue;
        for (const auto& [key, value] : group.snippets)
            if (key == name)
                return value;
    }
    return std::nullopt;
}

// nullopt means that the path has no fixed choices, as for config.outbounds.tag; the lists in the
// table are never empty. config.outbounds.tls.min_version gives five entries, the blank one
// included.
std::optional<QStringList> valueChoices(const QString& dottedPath) {
    static const auto table = makeChoices();
    for (const auto& [path, choices] : table)
        if (path == dottedPath)
            return choices;
    return std::nullopt;
}

} // namespace editor_templates
