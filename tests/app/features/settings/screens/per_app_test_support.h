/*
 * Provides what the per-app routing tests share: recording fakes and the overrides that put them
 * into a provider container. A test creates Fakes, builds a container from overrides(), and then
 * sets or reads the fakes' fields while the code under test runs. Fakes has to outlive that
 * container, which receives a plain pointer to its clock and works in its folder.
 */
#pragma once

#include "memory_clipboard.h"

#include "core/db/provider/db_providers.h"
#include "core/directories/app_directories.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/notification/app_scaffold_messenger_key.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/app_based_routing/data/installed_apps.h"
#include "plugins/clipboard.h"

#include <QTemporaryDir>

#include <vector>

// Fakes and the container of the per-app routing tests: a real database in a temporary folder.
namespace perapptest {

// Returns the same list whatever the two switches say. The field is read at each call, so a test
// can change the installed apps halfway through.
class FakeApps final : public InstalledApps {
public:
    QCoro::Task<QList<AppPackageInfo>> getInstalledApps(bool, bool) override {
        // Copies: g++ 12 moves from a member named in co_return.
        QList<AppPackageInfo> listed = apps;
        co_return listed;
    }
    QList<AppPackageInfo> apps;
};

using FakeClipboard = testsupport::MemoryClipboard;

// Records toasts in the order shown, with the type first in each pair. The last action is
// overwritten by every toast, so one without an action empties it.
class Toasts final : public ScaffoldMessenger {
public:
    void showAppSnackBar(const QString& message, std::optional<ToastAction> action, NotificationType type) override {
        shown.append({type, message});
        lastAction = std::move(action);
    }
    bool saw(const QString& message) const {
        return std::any_of(shown.cbegin(), shown.cend(), [&](const auto& toast) { return toast.second == message; });
    }
    QList<std::pair<NotificationType, QString>> shown;
    std::optional<ToastAction> lastAction;
};

// The messenger key holds a pointer to the toasts member, so an object of this type must stay
// where it was built.
struct Fakes {
    QTemporaryDir dir;
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    std::shared_ptr<FakeApps> apps = std::make_shared<FakeApps>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<AppScaffoldMessengerKey> messengerKey = std::make_shared<AppScaffoldMessengerKey>();
    Toasts toasts;

    Fakes() { messengerKey->attach(&toasts); }
    // The key is shared and may outlive this object, so it is detached before the toasts are
    // destroyed.
    ~Fakes() { messengerKey->attach(nullptr); }

    // The folder path is copied into the database factory, which can run after this function has
    // returned. The shared fakes are handed over as shared pointers, so fields changed later are
    // seen through the container.
    std::vector<platform::Override> overrides() {
        const QString folder = dir.path();
        return {
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(platformFoldersProvider, PlatformFolders{folder, folder, folder}),
            platform::overrideWith(dbProvider,
                                   [folder](platform::Ref&) {
                                       return std::make_shared<Db>(
                                           [folder]() -> QCoro::Task<QString> { co_return folder; }, folder);
                                   }),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWithValue(installedAppsProvider, std::shared_ptr<InstalledApps>(apps)),
            platform::overrideWithValue(platform::clipboardProvider, std::shared_ptr<platform::Clipboard>(clipboard)),
            platform::overrideWithValue(appScaffoldMessengerKeyProvider, messengerKey),
            platform::overrideWith(translationsProvider,
                                   [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       // The task is kept in a local variable so that it lives
                                       // through the wait.
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   }),
        };
    }
};

} // namespace perapptest
