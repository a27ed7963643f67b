#pragma once

#include "core/app_info/release.h"
#include "features/app_update/model/remote_version_entity.h"

#include <QString>

#include <optional>

// How this copy was installed, which decides the release file that updates it.
enum class InstallKind { androidApk, windowsSetup, linuxAppImage, linuxDeb, macOS, store, windowsPortable, linuxOther };

QString installKindName(InstallKind kind);
// Whether this kind downloads and installs its own updates.
bool installsItself(InstallKind kind);
// The name of the release file of the kind on this processor, none for a kind that does not update itself.
std::optional<QString> installAssetName(InstallKind kind, const QString& cpuArchitecture);
// The release file of the kind, or none.
const ReleaseAsset* installAssetIn(InstallKind kind, const RemoteVersionEntity& release, const QString& cpuArchitecture);

// The kind of this copy: a store channel never updates itself; an AppImage runs with $APPIMAGE naming its file; a
// program under /usr came from the distribution's package; anything else (a build tree, a copied folder) is other.
InstallKind detectInstallKind(Release release, const QString& appImagePath, const QString& executablePath);
