#pragma once

#include "core/http_client/http_cancel_token.h"
#include "core/logger/logger.h"
#include "features/app_update/model/app_updater_state.h"
#include "features/app_update/model/install_kind.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// Hands a verified update file to the desktop, which installs it (a package installer, or the file manager).
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    // Whether the desktop took the file.
    virtual bool open(const QString& file) = 0;
};

// xdg-open with the file's path as its one argument, detached.
class XdgOpenInstaller : public UpdateInstaller {
public:
    bool open(const QString& file) override;
};

InstallKind buildInstallKind(platform::Ref& ref);
QString buildCpuArchitecture(platform::Ref& ref);
QString buildUpdateFolder(platform::Ref& ref);

// How this copy was installed (from the app identity, $APPIMAGE and the program's path).
extern const platform::Provider<InstallKind> installKindProvider;
// The processor's name in the Linux release files' names (QSysInfo's, such as x86_64 or arm64).
extern const platform::Provider<QString> cpuArchitectureProvider;
// The per-user private folder of downloaded updates: "updates" in the user's cache folder.
extern const platform::Provider<QString> updateFolderProvider;
extern const platform::Provider<std::shared_ptr<UpdateInstaller>> updateInstallerProvider;

struct RemoteVersionEntity;
struct ReleaseAsset;

// Downloads the release file meant for this copy, checks its size and SHA-256 digest, and hands only the checked
// file to the installer. One update at a time.
class AppUpdater : public platform::Notifier<AppUpdaterState>, private AppLogger {
public:
    AppUpdater();

    AppUpdaterState build(platform::Ref& ref) override;

    // True when the updater took the request (the outcome is in the state); false when this copy has no file to
    // install, so the caller opens the release page.
    QCoro::Task<bool> update(RemoteVersionEntity release);
    void cancel();

private:
    // The verified file's path; throws AppUpdaterError or HttpRequestError (kind cancelled after cancel()).
    QCoro::Task<QString> download(ReleaseAsset asset);
    QCoro::Task<bool> matches(QString file, ReleaseAsset asset, QString expected);

    std::optional<HttpCancelToken> cancelToken_;
};

extern const platform::NotifierProvider<AppUpdater> appUpdaterProvider;
