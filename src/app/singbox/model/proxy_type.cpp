/*
 * Maps proxy types to their wire name and display label, and wire text back to the type. All three
 * functions rest on one table indexed by the enum value; the reverse lookup builds a hash from it.
 */
#include "singbox/model/proxy_type.h"

#include <QHash>
#include <array>

namespace {

struct Face {
    const char* name;
    const char* label;
};

// Rows must follow the declaration order of ProxyType. The label is free to differ from the name:
// xfreedom shows as "xFragment".
constexpr std::array<Face, 32> kFaces{{
    {"direct", "Direct"},          {"block", "Block"},
    {"dns", "DNS"},                {"socks", "SOCKS"},
    {"http", "HTTP"},              {"shadowsocks", "Shadowsocks"},
    {"vmess", "VMess"},            {"trojan", "Trojan"},
    {"naive", "Naive"},            {"wireguard", "WireGuard"},
    {"awg", "AWG"},                {"hysteria", "Hysteria"},
    {"tor", "Tor"},                {"ssh", "SSH"},
    {"shadowtls", "ShadowTLS"},    {"shadowsocksr", "ShadowsocksR"},
    {"vless", "VLESS"},            {"tuic", "TUIC"},
    {"hysteria2", "Hysteria2"},    {"mieru", "Mieru"},
    {"selector", "Selector"},      {"urltest", "URLTest"},
    {"balancer", "Balancer"},      {"warp", "Warp"},
    {"xvless", "xVLESS"},          {"xvmess", "xVMess"},
    {"xtrojan", "xTrojan"},        {"xfreedom", "xFragment"},
    {"xshadowsocks", "xShadowsocks"}, {"xsocks", "xSocks"},
    {"invalid", "Invalid"},        {"unknown", "Unknown"},
}};

} // namespace

QString proxyTypeName(ProxyType type) {
    return QString::fromLatin1(kFaces[static_cast<std::size_t>(type)].name);
}

QString proxyTypeLabel(ProxyType type) {
    return QString::fromLatin1(kFaces[static_cast<std::size_t>(type)].label);
}

ProxyType proxyTypeFromJson(const QString& text) {
    // Built once, on first use.
    static const QHash<QString, ProxyType> byName = [] {
        QHash<QString, ProxyType> table;
        // The row number becomes the enum value, so a misplaced row would break reading as well as
        // writing.
        for (std::size_t i = 0; i < kFaces.size(); ++i)
            table.insert(QString::fromLatin1(kFaces[i].name), static_cast<ProxyType>(i));
        return table;
    }();
    // Only the input is lower-cased, so names in the table must be lower case to be found: "VLESS"
    // matches "vless".
    return byName.value(text.toLower(), ProxyType::unknown);
}
