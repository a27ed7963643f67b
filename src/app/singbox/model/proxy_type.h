#pragma once

#include <QString>

// The outbound protocol kinds; a value's wire text is its name.
enum class ProxyType {
    direct, block, dns, socks, http, shadowsocks, vmess, trojan, naive, wireguard, awg, hysteria, tor, ssh, shadowtls,
    shadowsocksr, vless, tuic, hysteria2, mieru, selector, urltest, balancer, warp, xvless, xvmess, xtrojan, xfreedom,
    xshadowsocks, xsocks, invalid, unknown
};

QString proxyTypeName(ProxyType type);
QString proxyTypeLabel(ProxyType type);

// The value named like the lower-cased text; unknown for any other text.
ProxyType proxyTypeFromJson(const QString& text);
