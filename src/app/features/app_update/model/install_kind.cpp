/*
 * Links the way this copy was installed to the release file that updates it. detectInstallKind()
 * finds the kind, installsItself() tells whether it may update itself, and installAssetIn() looks
 * up its file in a release. A new kind has to be considered in each switch, as those with a
 * default compile without it.
 */
#include "features/app_update/model/install_kind.h"

QString installKindName(InstallKind kind) {
    switch (kind) {
    case InstallKind::androidApk:
        return QStringLiteral("androidApk");
    case InstallKind::windowsSetup:
        return QStringLiteral("windowsSetup");
    case InstallKind::linuxAppImage:
        return QStringLiteral("linuxAppImage");
    case InstallKind::linuxDeb:
        return QStringLiteral("linuxDeb");
    case InstallKind::macOS:
        return QStringLiteral("macOS");
    case InstallKind::store:
        return QStringLiteral("store");
    case InstallKind::windowsPortable:
        return QStringLiteral("windowsPortable");
    case InstallKind::linuxOther:
        return QStringLiteral("linuxOther");
    }
    // Reached only for a value outside the enum. With no default above, a compiler can warn about
    // a kind that was forgotten.
    return {};
}

bool installsItself(InstallKind kind) {
    switch (kind) {
    case InstallKind::androidApk:
    case InstallKind::windowsSetup:
    case InstallKind::linuxAppImage:
    case InstallKind::linuxDeb:
    case InstallKind::macOS:
        return true;
    default:
        return false;
    }
}

std::optional<QString> installAssetName(InstallKind kind, const QString& cpuArchitecture) {
    switch (kind) {
    case InstallKind::linuxDeb:
        // For x86_64 this gives "Quillmarsh-Linux-x86_64.deb"; the published file must carry this
        // name to be found.
        return QStringLiteral("Quillmarsh-Linux-%1.deb").arg(cpuArchitecture);
    case InstallKind::linuxAppImage:
        return QStringLiteral("Quillmarsh-Linux-%1.AppImage").arg(cpuArchitecture);
    case InstallKind::macOS:
        return QStringLiteral("Quillmarsh-MacOS.dmg");
    default:
        return std::nullopt;
    }
}

const ReleaseAsset* installAssetIn(InstallKind kind, const RemoteVersionEntity& release, const QString& cpuArchitecture) {
    const auto name = installAssetName(kind, cpuArchitecture);
    // Null stands both for a kind without a file name and for a release without that file;
    // AppUpdater::update() answers false to either.
    return name ? release.asset(*name) : nullptr;
}

InstallKind detectInstallKind(Release release, const QString& appImagePath, const QString& executablePath) {
    // The order decides: a store channel wins even with $APPIMAGE set, and $APPIMAGE wins over the
    // path. Otherwise /usr/bin/app gives linuxDeb and /opt/app gives linuxOther; the closing slash
    // in the prefix keeps a folder such as /usrdata out.
    if (release != Release::general)
        return InstallKind::store;
    if (!appImagePath.isEmpty())
        return InstallKind::linuxAppImage;
    if (executablePath.startsWith(QStringLiteral("/usr/")))
        return InstallKind::linuxDeb;
    return InstallKind::linuxOther;
}
