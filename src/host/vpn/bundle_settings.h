#pragma once

#include <QString>
#include <QVariantMap>

namespace host {

// The packet-tunnel extension's identifier when the bundle names none.
inline constexpr char kDefaultExtensionIdentifier[] = "com.korvane.app.KorvanePacketTunnel";

// The bundle keys that choose and describe the VPN path, read once per run. Each comparison is exact: only the
// text "YES" turns the tunnel-provider path on, only the text "app-extension" selects the app-extension kind.
struct BundleSettings {
    bool networkExtensionEnabled = false; // KorvaneNetworkExtensionEnabled
    bool appExtension = false;            // KorvaneTunnelKind
    QString extensionIdentifier = QString::fromLatin1(kDefaultExtensionIdentifier); // KorvaneTunnelBundleIdentifier

    static BundleSettings fromInfo(const QVariantMap& info);
};

} // namespace host
