/*
 * Wires test-owned objects into a provider container, so that notifiers read from it work on the
 * test's own doubles. The caller fills ContainerParts, profileContainer maps the parts to provider
 * overrides, and what the notifiers report flows back into the caller's list and messenger.
 */
#pragma once

// The container the profile notifiers' tests share: preferences in memory, a fake clock, a fake repository, the
// active profile from a subject, a test's connection, failures and toasts recorded.

#include "async/behavior_subject.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/profile_failure_presenter.h"

#include <functional>
#include <memory>
#include <vector>

namespace profiletest {

// Keeps toasts in the order they were raised. An action offered with one is dropped, so tests can
// compare type and message only.
class RecordingMessenger final : public ScaffoldMessenger {
public:
    void showAppSnackBar(const QString& message, std::optional<ToastAction>, NotificationType type) override {
        toasts.push_back({type, message});
    }
    std::vector<std::pair<NotificationType, QString>> toasts;
};

// Filled by position, so the member order matters to callers. The clock, active, shown and
// messenger are references and must outlive the container built from them.
struct ContainerParts {
    std::shared_ptr<KeyValueStore> store;
    platform::Clock& clock;
    std::shared_ptr<ProfileRepository> repository;
    platform::BehaviorSubject<std::optional<ProfileEntity>>& active;
    std::function<std::unique_ptr<ConnectionNotifier>()> connection;
    // "<title>: <failure>" for each failure shown.
    QStringList& shown;
    RecordingMessenger& messenger;
};

inline std::unique_ptr<platform::ProviderContainer> profileContainer(ContainerParts parts) {
    // Points at the caller's list, not at the by-value parameter, so the failure callback can
    // still write to it after this function returns. The capture of active works the same way.
    QStringList* shown = &parts.shown;
    auto container = std::make_unique<platform::ProviderContainer>(
        std::vector{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(parts.store)),
            platform::overrideWithValue(clockProvider, &parts.clock),
            platform::overrideWithValue(profileRepositoryProvider,
                                        platform::AsyncValue<std::shared_ptr<ProfileRepository>>::data(parts.repository)),
            platform::overrideWith(activeProfileProvider,
                                   [active = &parts.active](platform::Ref&) { return active->stream(); }),
            platform::overrideWith(connectionNotifierProvider, [connection = parts.connection] { return connection(); }),
            platform::overrideWithValue(profileFailurePresenterProvider,
                                        ProfileFailurePresenter([shown](const ProfileFailure& failure, const QString& title) {
                                            *shown << title + QStringLiteral(": ") + failure.toString();
                                        })),
        },
        parts.clock);
    container->read(appScaffoldMessengerKeyProvider)->attach(&parts.messenger);
    return container;
}

} // namespace profiletest
