#include "vpn/bundle_settings.h"

namespace host {

namespace {

bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

} // namespace

BundleSettings BundleSettings::fromInfo(const QVariantMap& info) {
    BundleSettings settings;
    const QVariant enabled = info.value(QStringLiteral("KorvaneNetworkExtensionEnabled"));
    settings.networkExtensionEnabled = isText(enabled) && enabled.toString() == u"YES";
    const QVariant kind = info.value(QStringLiteral("KorvaneTunnelKind"));
    settings.appExtension = isText(kind) && kind.toString() == u"app-extension";
    if (const QVariant identifier = info.value(QStringLiteral("KorvaneTunnelBundleIdentifier")); isText(identifier))
        settings.extensionIdentifier = identifier.toString();
    return settings;
}

} // namespace host
