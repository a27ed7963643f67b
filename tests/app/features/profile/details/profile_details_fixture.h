/*
 * Tests built on the fixture fill the fake repository's public fields, open a profile, and then
 * read back what the notifier did. SetUp puts the fakes into a provider container, so production
 * code looks up its usual providers and receives them. Answers flow from the repository fields
 * through the container into the details state; saves, alerts and toasts flow back into plain
 * lists. The fake clock drives both the clock provider and the container. A test therefore has to
 * change the repository before it opens a profile, and has to advance the clock itself.
 */
#pragma once

// A container for the profile details page: one stored profile in a recording repository, recorded toasts and
// alerts, a fake clock.

#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/profile_details_notifier.h"
#include "task_probe.h"
#include "wait.h"

#include <gtest/gtest.h>

namespace profile_details_test {

using namespace Qt::StringLiterals;

inline const QDateTime start(QDate(2026, 3, 1), QTime(12, 0));

// What a core makes of a profile: its own groups and direct outbounds around the user's proxies.
inline const char* generatedConfig = R"({"log":{"level":"warn"},"outbounds":[
{"type":"selector","tag":"select","outbounds":["auto","proxy-a"]},
{"type":"urltest","tag":"auto","outbounds":["proxy-a"]},
{"type":"direct","tag":"direct"},
{"type":"vless","tag":"proxy-a","server":"203.0.113.7","server_port":443,"uuid":"","tls":{"enabled":true}},
{"type":"direct","tag":"bypass"},
{"type":"dns","tag":"dns-out"}],
"route":{"final":"select"}})";

// Lookups and configuration reads answer from the optionals below, and saves are appended to the
// two vectors. A save does not write back into the profile field, so a later getById still returns
// what the test put there.
class FakeRepository final : public ProfileRepository {
public:
    Task<Unit> init() override { return done<Unit>(platform::unit); }
    platform::Stream<ProfileList> watchAll(ProfilesSort, SortMode) override { return {}; }
    // A set lookupFailure wins over the profile. An id that does not match is a successful result
    // holding an empty optional, not a failure: with "sub-1" stored, asking for "gone" takes this
    // path.
    Task<std::optional<ProfileEntity>> getById(QString id) override {
        if (lookupFailure)
            return failed<std::optional<ProfileEntity>>(*lookupFailure);
        return done(profile && profile->id() == id ? profile : std::optional<ProfileEntity>());
    }
    Task<Unit> upsertRemote(QString, UpsertRemoteOptions) override { return done<Unit>(platform::unit); }
    Task<Unit> validateConfig(QString, QString, QString) override { return done<Unit>(platform::unit); }
    Task<QString> addLocal(QString, std::optional<UserOverride>) override { return done(QString()); }
    // The work sits in the returned callable, so a content save is recorded when the task runs,
    // not when it is created. updateOverride below differs: it records as soon as it is called.
    Task<Unit> offlineUpdate(ProfileEntity entity, QString content) override {
        return [this, entity, content]() -> QCoro::Task<platform::Result<Unit, ProfileFailure>> {
            // Recorded before the gate, so a test can see that a save has begun while it is still
            // held back.
            contentSaves.emplace_back(entity, content);
            if (gate) {
                // The local copy keeps the gate alive across the suspension, even if a test resets
                // or replaces the field meanwhile.
                auto waiting = gate;
                co_await waiting->wait();
            }
            // Read after the wait, so a test may decide on the failure while the save is being
            // held.
            if (saveFailure)
                co_return std::unexpected(*saveFailure);
            co_return platform::unit;
        };
    }
    // The attempt is recorded even when saveFailure makes it fail, so the size of overrideSaves
    // counts calls, not successes.
    Task<Unit> updateOverride(ProfileEntity entity) override {
        overrideSaves.push_back(entity);
        if (saveFailure)
            return failed<Unit>(*saveFailure);
        return done<Unit>(platform::unit);
    }
    // An empty raw means there is no stored text and gives notFound, which is the default here.
    Task<QString> getRawConfig(QString) override {
        if (!raw)
            return failed<QString>(ProfileFailure::notFound());
        return done(*raw);
    }
    // Resetting generated simulates a core that cannot produce a configuration; together with a
    // set raw it leads the page to its plain text editor.
    Task<QString> generateConfig(QString) override {
        if (!generated)
            return failed<QString>(ProfileFailure::invalidConfig(u"core offline"_s));
        return done(*generated);
    }
    Task<Unit> setUserOverride(QString, UserOverride) override { return done<Unit>(platform::unit); }
    Task<Unit> setAsActive(QString) override { return done<Unit>(platform::unit); }
    Task<Unit> setPinned(QString, bool) override { return done<Unit>(platform::unit); }
    Task<Unit> deleteById(QString, bool) override { return done<Unit>(platform::unit); }

    std::optional<ProfileEntity> profile;
    std::optional<ProfileFailure> lookupFailure;
    std::optional<QString> generated = QString::fromUtf8(generatedConfig);
    std::optional<QString> raw;
    std::optional<ProfileFailure> saveFailure;
    // When null, content saves go straight through; when set, each one waits until the gate
    // settles.
    std::shared_ptr<platform::detail::FirstSettled<platform::Unit>> gate;
    std::vector<std::pair<ProfileEntity, QString>> contentSaves;
    std::vector<ProfileEntity> overrideSaves;

private:
    // Both helpers capture their answer by value and finish without suspending, so a task made
    // from them can outlive the call that built it.
    template <typename T> static Task<T> done(T value) {
        return [value]() -> QCoro::Task<platform::Result<T, ProfileFailure>> { co_return value; };
    }
    template <typename T> static Task<T> failed(ProfileFailure failure) {
        return [failure]() -> QCoro::Task<platform::Result<T, ProfileFailure>> { co_return std::unexpected(failure); };
    }
};

// Keeps the type of each presented error and shows no dialog. The list is held by reference and
// belongs to the fixture, so it can be read even after the container has discarded this notifier.
class RecordingDialogs final : public DialogNotifier {
public:
    explicit RecordingDialogs(QStringList& alerts) : alerts_(alerts) {}
    QCoro::Task<void> showCustomAlertFromErr(Presentation error) override {
        alerts_ << error.type;
        co_return;
    }

private:
    QStringList& alerts_;
};

// Keeps the messages in the order they were shown and drops the action and the notification type.
class RecordingMessenger final : public ScaffoldMessenger {
public:
    void showAppSnackBar(const QString& message, std::optional<ToastAction>, NotificationType) override {
        toasts << message;
    }
    QStringList toasts;
};

// Has no user override, so the 12 hour interval comes from the profile's own options. Tests that
// need an override add it to the returned copy.
inline RemoteProfileEntity remoteProfile() {
    RemoteProfileEntity profile;
    profile.id = u"sub-1"_s;
    profile.name = u"Provider North"_s;
    profile.url = u"https://sub.example.com/api/v1/client/subscribe?token=abc"_s;
    profile.lastUpdate = start.addSecs(-3600 * 5);
    profile.options = ProfileOptions{std::chrono::hours(12)};
    // A 64-bit type is needed for the products below: 100 * gib is 107,374,182,400, far beyond a
    // 32-bit int.
    const qint64 gib = 1024LL * 1024 * 1024;
    profile.subInfo = SubscriptionInfo{3 * gib, 17 * gib, 100 * gib, start.addDays(24)};
    return profile;
}

// Sets no address, interval or subscription data.
inline LocalProfileEntity localProfile() {
    LocalProfileEntity profile;
    profile.id = u"local-1"_s;
    profile.name = u"Office"_s;
    profile.lastUpdate = start.addDays(-2);
    return profile;
}

class ProfileDetailsFixture : public ::testing::Test {
protected:
    ProfileDetailsFixture()
        : clock(start) {}

    // Runs before the test body, so a test that wants another profile replaces repository->profile
    // afterwards and before opening it. The container shares the repository pointer, which is why
    // such late changes are still seen.
    void SetUp() override {
        repository->profile = ProfileEntity(remoteProfile());
        store = std::make_shared<MemoryKeyValueStore>(stored);
        container = std::make_unique<platform::ProviderContainer>(
            std::vector{
                platform::overrideWithValue(sharedPreferencesProvider,
                                            platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
                platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
                platform::overrideWithValue(profileRepositoryProvider,
                                            platform::AsyncValue<std::shared_ptr<ProfileRepository>>::data(repository)),
                platform::overrideWith(dialogNotifierProvider,
                                       [this] { return std::make_unique<RecordingDialogs>(alerts); }),
            },
            clock);
        // The messenger is attached by address, so it has to outlive the container; TearDown sees
        // to that by resetting the container first.
        container->read(appScaffoldMessengerKeyProvider)->attach(&messenger);
    }
    void TearDown() override { container.reset(); }

    // A timeout is recorded as a failure but does not stop the test, so the returned probe may
    // still be unfinished.
    template <typename T> std::shared_ptr<testsupport::TaskProbe<T>> run(QCoro::Task<T> task) {
        auto probe = testsupport::probe(std::move(task));
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        return probe;
    }

    // Listens to the id's state holder (keeping it alive) and waits until its configuration is prepared.
    ProfileDetailsNotifier& open(const QString& id) {
        // Assigning a new subscription replaces the previous one, so one id at a time is kept
        // alive this way.
        listening = container->listen(profileDetailsNotifierProvider(id), [](const auto&) {});
        // The profile arrives before its configuration, so having a value is not enough. An error
        // also ends the wait, which lets tests open a profile that fails to load.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            const auto value = container->read(profileDetailsNotifierProvider(id));
            return value.hasError() || (value.hasValue() && !value.valueOrNull()->config.isLoading());
        }));
        return container->notifier(profileDetailsNotifierProvider(id));
    }
    // Call it once the profile has loaded, after open() for instance, because it asks for the
    // value directly.
    ProfileDetailsState state(const QString& id) {
        return container->read(profileDetailsNotifierProvider(id)).value();
    }

    QMap<QString, StoredValue> stored;
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store;
    std::shared_ptr<FakeRepository> repository = std::make_shared<FakeRepository>();
    QStringList alerts;
    RecordingMessenger messenger;
    std::unique_ptr<platform::ProviderContainer> container;
    platform::Subscription listening;
};

} // namespace profile_details_test
