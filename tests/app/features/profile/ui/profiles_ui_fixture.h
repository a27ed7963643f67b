/*
 * Supplies builders for profile entities, a fake repository and a fixture that wires them into a
 * provider container. A test steers the fake by pushing lists into its subject, setting failures
 * or installing gates, and afterwards reads the calls it recorded. SetUp builds the store before
 * the container and then publishes no active profile and an empty list, so watchers have a first
 * value. run() drives a task to its end and returns the probe holding its result.
 */
#pragma once

// A container for the profile screens without a database or a core: profiles in memory, recorded toasts,
// failures and dialogs, a fake clock.

#include "../profile_test_container.h"
#include "async/behavior_subject.h"
#include "async/first_settled.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/profile_failure_presenter.h"
#include "task_probe.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <map>

namespace profiles_ui_test {

using namespace Qt::StringLiterals;

using StoreList = ProfileRepository::ProfileList;

// The fake clock and the builders share this instant, so ages written as offsets from it are exact
// and do not depend on the day the tests run.
inline const QDateTime start(QDate(2026, 3, 1), QTime(12, 0));

// Name and URL are derived from the id, so distinct ids give distinct profiles. The last update
// lies ten days back; a test of update times sets its own.
inline RemoteProfileEntity remote(const QString& id, std::optional<SubscriptionInfo> info = std::nullopt) {
    RemoteProfileEntity profile;
    profile.id = id;
    profile.name = id;
    profile.url = u"https://example.com/sub/"_s + id;
    profile.lastUpdate = start.addDays(-10);
    profile.subInfo = std::move(info);
    return profile;
}

inline LocalProfileEntity local(const QString& id) {
    LocalProfileEntity profile;
    profile.id = id;
    profile.name = id;
    profile.lastUpdate = start.addDays(-1);
    return profile;
}

// What the repository was asked, and answers chosen by the test.
class FakeRepository final : public ProfileRepository {
public:
    using Outcome = platform::Result<Unit, ProfileFailure>;

    Task<Unit> init() override { return done<Unit>(platform::unit); }
    // Records the requested order but returns the same stream whatever it is: lists arrive exactly
    // as the test added them, unsorted.
    platform::Stream<ProfileList> watchAll(ProfilesSort sort, SortMode mode) override {
        watched.emplace_back(sort, mode);
        return lists.stream();
    }
    // Each list with what changed since the one before, worked out as the store does.
    platform::Stream<Update> watchAllUpdates(ProfilesSort sort, SortMode mode) override {
        // Goes through watchAll, so this request shows up in watched as well.
        auto source = watchAll(sort, mode);
        return platform::Stream<Update>([source](platform::Observer<Update> observer) {
            // Created per listener, so each one starts without a previous list and its first
            // change is worked out against nothing.
            auto previous = std::make_shared<std::optional<std::vector<ProfileEntity>>>();
            auto onData = observer.onData;
            return source.listen(platform::Observer<ProfileList>{
                [onData, previous](const ProfileList& list) {
                    // A failed list carries this default change. It also clears previous, so the
                    // next good list is compared with nothing again.
                    ProfileListChange change;
                    if (list)
                        change = changeBetween(*previous, *list);
                    *previous = list ? std::optional(*list) : std::nullopt;
                    // By now previous already holds this list, so a list added from inside the
                    // callback is compared with the right one.
                    if (onData)
                        onData(Update{list, change});
                },
                observer.onError, observer.onDone});
        });
    }
    Task<std::optional<ProfileEntity>> getById(QString) override { return done(std::optional<ProfileEntity>()); }
    // The work sits in the returned function, so an upsert is recorded when the task runs, not
    // when it is created.
    Task<Unit> upsertRemote(QString url, UpsertRemoteOptions options) override {
        return [this, url, options]() -> QCoro::Task<Outcome> {
            upserts.emplace_back(url, options);
            // Runs after the call is recorded but before any waiting, which lets a test act in the
            // middle of an upsert.
            if (beforeUpsert)
                beforeUpsert(options);
            if (gate) {
                // The local copy keeps the gate alive while this call waits, even if the test
                // clears or replaces the member.
                auto waiting = gate;
                co_await waiting->wait();
            }
            // Checked after the gate, so a cancel that arrives during the wait is seen. It also
            // wins over upsertFailure when both apply.
            if (options.cancelToken && options.cancelToken->isCancelled())
                co_return std::unexpected(ProfileFailure::cancelByUser(u"cancelled"_s));
            if (upsertFailure)
                co_return std::unexpected(*upsertFailure);
            co_return platform::unit;
        };
    }
    Task<Unit> validateConfig(QString, QString, QString) override { return done<Unit>(platform::unit); }
    // Unlike upsertRemote, this records as soon as it is called, before the returned task runs.
    Task<QString> addLocal(QString content, std::optional<UserOverride> userOverride) override {
        locals.emplace_back(content, userOverride);
        if (localFailure)
            return failed<QString>(*localFailure);
        return done(u"new-id"_s);
    }
    Task<Unit> offlineUpdate(ProfileEntity, QString) override { return done<Unit>(platform::unit); }
    Task<QString> getRawConfig(QString) override { return done(QString()); }
    // The id becomes the sole outbound, so a test can tell from the text which profile was asked
    // for.
    Task<QString> generateConfig(QString id) override { return done(QString(u"{\"outbounds\":[\""_s + id + u"\"]}"_s)); }
    Task<Unit> setUserOverride(QString, UserOverride) override { return done<Unit>(platform::unit); }
    Task<Unit> setAsActive(QString id) override {
        return [this, id]() -> QCoro::Task<Outcome> {
            // Recorded before the gate, so a test can see the request while it is still held. The
            // active subject is not changed; a test publishes there itself.
            activated << id;
            if (activateGate) {
                auto waiting = activateGate;
                co_await waiting->wait();
            }
            co_return platform::unit;
        };
    }
    Task<Unit> setPinned(QString id, bool pinned) override {
        pins.emplace_back(id, pinned);
        return done<Unit>(platform::unit);
    }
    Task<Unit> deleteById(QString id, bool wasActive) override {
        // Recorded before the failure check, so refused deletions count as attempts too. The
        // published list stays as it is.
        deletions.emplace_back(id, wasActive);
        if (failingDeletes.contains(id))
            return failed<Unit>(ProfileFailure::notFound());
        return done<Unit>(platform::unit);
    }

    // Each value added here reaches the current watchers, and the latest one is replayed to a new
    // watcher.
    platform::BehaviorSubject<ProfileList> lists;
    std::vector<std::pair<ProfilesSort, SortMode>> watched;
    std::vector<std::pair<QString, UpsertRemoteOptions>> upserts;
    std::vector<std::pair<QString, std::optional<UserOverride>>> locals;
    QStringList activated;
    std::vector<std::pair<QString, bool>> pins;
    std::vector<std::pair<QString, bool>> deletions;
    QStringList failingDeletes;
    // Stays in force for later upserts until the test clears it.
    std::optional<ProfileFailure> upsertFailure;
    std::optional<ProfileFailure> localFailure;
    std::function<void(const UpsertRemoteOptions&)> beforeUpsert;
    // Null means an upsert does not wait. When set, it holds upserts until the test settles it.
    std::shared_ptr<platform::detail::FirstSettled<platform::Unit>> gate;
    std::shared_ptr<platform::detail::FirstSettled<platform::Unit>> activateGate;

private:
    template <typename T> static Task<T> done(T value) {
        return [value]() -> QCoro::Task<platform::Result<T, ProfileFailure>> { co_return value; };
    }
    // T does not appear in the parameters, so callers have to name it, as in failed<Unit>(...).
    template <typename T> static Task<T> failed(ProfileFailure failure) {
        return [failure]() -> QCoro::Task<platform::Result<T, ProfileFailure>> { co_return std::unexpected(failure); };
    }
};

// Replaces the connection with a log entry, so a test can check that a stop was requested and how
// often.
class RecordingConnection final : public ConnectionNotifier {
public:
    explicit RecordingConnection(QStringList& log) : log_(log) {}
    QCoro::Task<void> abortConnection() override {
        log_ << u"abort"_s;
        co_return;
    }

private:
    // Refers to the fixture's list, which must outlive this notifier.
    QStringList& log_;
};

using profiletest::RecordingMessenger;

class ProfilesUiFixture : public ::testing::Test {
protected:
    ProfilesUiFixture()
        : clock(start) {}

    void SetUp() override {
        // Seeded from stored, so values a test wants present from the start must be put there
        // before this runs.
        store = std::make_shared<MemoryKeyValueStore>(stored);
        // The connection is passed as a factory that captures the fixture, so the container must
        // not outlive the fixture.
        container = profiletest::profileContainer(
            {store, clock, repository, active, [this] { return std::make_unique<RecordingConnection>(connection); },
             shown, messenger});
        active.add(std::nullopt);
        repository->lists.add(StoreList(std::vector<ProfileEntity>{}));
    }
    void TearDown() override { container.reset(); }

    // On a timeout this records a test failure but still returns the probe, whose value may then
    // be unset. Check the value before using it.
    template <typename T> std::shared_ptr<testsupport::TaskProbe<T>> run(QCoro::Task<T> task) {
        auto probe = testsupport::probe(std::move(task));
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        return probe;
    }
    // Drops the toast type; tests that care about it read messenger.toasts directly.
    QStringList toastTexts() const {
        QStringList texts;
        for (const auto& [type, text] : messenger.toasts)
            texts << text;
        return texts;
    }

    QMap<QString, StoredValue> stored;
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store;
    std::shared_ptr<FakeRepository> repository = std::make_shared<FakeRepository>();
    platform::BehaviorSubject<std::optional<ProfileEntity>> active;
    QStringList connection;
    QStringList shown;
    RecordingMessenger messenger;
    // Declared last, so it would be destroyed before the members it refers to even without the
    // reset in TearDown.
    std::unique_ptr<platform::ProviderContainer> container;
};

} // namespace profiles_ui_test
