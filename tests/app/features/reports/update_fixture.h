/*
 * Builds a provider container in which the update logic runs against a loopback release feed,
 * apart from the real clock, preferences and desktop. The UpdateWorld constructor replaces the
 * providers it lists and points the feed at the local server unless told otherwise. A test then
 * steers the world through its public fakes and reads back which files the installer was given.
 * The app's own version and channel come from two mutable globals, read when the app info is
 * built, so a test sets them before that.
 */
#pragma once

#include "core/app_info/app_info_provider.h"
#include "core/http_client/http_client_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "fake_http_server.h"
#include "features/app_update/data/app_update_repository.h"
#include "features/app_update/data/app_updater.h"

#include <QTemporaryDir>

#include <memory>

namespace reports_test {

// Both globals are shared by all worlds in the test program, so a changed value stays until it is
// set back.
inline Release channel = Release::general;
inline QString ownVersion = QStringLiteral("1.4.0");

class FixedAppInfo : public AppInfo {
public:
    QCoro::Task<AppInfoEntity> build(platform::Ref) override {
        AppInfoEntity info;
        info.name = QStringLiteral("Quillmarsh");
        info.version = ownVersion;
        info.buildNumber = QStringLiteral("140");
        info.release = channel;
        info.operatingSystem = QStringLiteral("linux");
        co_return info;
    }
};

// Records the files handed to the desktop.
class RecordingInstaller : public UpdateInstaller {
public:
    // Nothing is launched; the caller is told of success whatever the path.
    bool open(const QString& file) override {
        opened << file;
        return true;
    }
    QStringList opened;
};

// A container for the update logic: a loopback release feed, a memory store, a fake clock and a private folder.
struct UpdateWorld {
    testsupport::FakeClock clock;
    testsupport::FakeHttpServer server;
    QTemporaryDir dir;
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    std::shared_ptr<RecordingInstaller> installer = std::make_shared<RecordingInstaller>();
    // Declared last so that it is destroyed first: its overrides hold a raw pointer to the clock,
    // and the server and the temporary folder should outlast their users.
    std::unique_ptr<platform::ProviderContainer> container;

    // `feedFromServer` false: the feed address is the app's own choice (its development switch included).
    explicit UpdateWorld(InstallKind kind = InstallKind::linuxDeb, bool feedFromServer = true) {
        std::vector overrides{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWith(appInfoProvider, [] { return std::make_unique<FixedAppInfo>(); }),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWithValue(
                httpClientProvider, std::make_shared<AppHttpClient>(std::chrono::seconds(5), QStringLiteral("test"))),
            platform::overrideWithValue(installKindProvider, kind),
            platform::overrideWithValue(cpuArchitectureProvider, QStringLiteral("x86_64")),
            platform::overrideWithValue(updateFolderProvider, folder()),
            platform::overrideWithValue(updateInstallerProvider, std::shared_ptr<UpdateInstaller>(installer))};
        if (feedFromServer)
            overrides.push_back(
                platform::overrideWithValue(releaseFeedUrlProvider, server.url(QStringLiteral("/releases"))));
        container = std::make_unique<platform::ProviderContainer>(std::move(overrides));
    }
    // A path inside the temporary folder; the folders below it are not created here.
    QString folder() const { return dir.path() + QStringLiteral("/cache/updates"); }
};

} // namespace reports_test
