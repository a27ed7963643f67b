/*
 * Checks when profile updates run, which profiles they take, how results are reported and when a
 * reconnect follows, with time moved by hand. The fixture's updater() puts a listener on the
 * notifier, advance() moves the clock and waits for the cycle to end, and tests then inspect the
 * upserted urls, stored times and toasts. Profiles are set before updater() is first called,
 * because the repository hands out its list once per subscription. The closing test calls the
 * static rules without a container.
 */
#include "../../core/db/db_test_support.h"
#include "async/behavior_subject.h"
#include "profile_test_container.h"
#include "async/first_settled.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/profile_failure_presenter.h"
#include "features/profile/notifier/profile_notifier.h"
#include "features/profile/notifier/profiles_update_notifier.h"

#include <gtest/gtest.h>
#include <map>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A connection that records the profiles it is asked to reconnect with.
class RecordingConnection : public ConnectionNotifier {
public:
    explicit RecordingConnection(std::vector<std::optional<ProfileEntity>>& log) : log_(log) {}
    // The base implementation is not called. A reconnect without a profile is recorded too, as an
    // empty optional.
    QCoro::Task<void> reconnect(std::optional<ProfileEntity> profile) override {
        log_.push_back(std::move(profile));
        co_return;
    }

private:
    std::vector<std::optional<ProfileEntity>>& log_;
};

// Profiles in memory; each upsert succeeds unless its url is told to fail, and may wait for a gate.
class FakeRepository final : public ProfileRepository {
public:
    Task<Unit> init() override { return done<Unit>(platform::unit); }
    // Sort arguments are ignored. A subscriber gets the current list at once and nothing later, so
    // changing profiles afterwards does not reach it.
    platform::Stream<ProfileList> watchAll(ProfilesSort, SortMode) override {
        return platform::Stream<ProfileList>([this](platform::Observer<ProfileList> observer) {
            if (observer.onData)
                observer.onData(ProfileList(profiles));
            return platform::Subscription();
        });
    }
    Task<std::optional<ProfileEntity>> getById(QString) override { return done(std::optional<ProfileEntity>()); }
    Task<Unit> upsertRemote(QString url, UpsertRemoteOptions) override {
        // The url is logged when the task runs, not when it is created. The coroutine reads this
        // and url from the closure, so the callable must stay alive until the coroutine ends, even
        // while it waits at a gate.
        return [this, url]() -> QCoro::Task<platform::Result<Unit, ProfileFailure>> {
            upserted << url;
            if (gates.contains(url)) {
                auto gate = gates.at(url);
                co_await gate->wait();
            }
            // Looked up after the gate opens, so a test can still decide the outcome while the
            // update waits. A failing url returns here without reaching onUpdated.
            if (failing.contains(url))
                co_return std::unexpected(ProfileFailure::invalidConfig(u"rejected"_s));
            // Runs before success is returned, so a test can change the active profile before the
            // caller learns that the update is done.
            if (onUpdated)
                onUpdated(url);
            co_return platform::unit;
        };
    }
    Task<Unit> validateConfig(QString, QString, QString) override { return done<Unit>(platform::unit); }
    Task<QString> addLocal(QString, std::optional<UserOverride>) override { return done(QString()); }
    Task<Unit> offlineUpdate(ProfileEntity, QString) override { return done<Unit>(platform::unit); }
    Task<QString> getRawConfig(QString) override { return done(QString()); }
    Task<QString> generateConfig(QString) override { return done(QString()); }
    Task<Unit> setUserOverride(QString, UserOverride) override { return done<Unit>(platform::unit); }
    Task<Unit> setAsActive(QString) override { return done<Unit>(platform::unit); }
    Task<Unit> setPinned(QString, bool) override { return done<Unit>(platform::unit); }
    Task<Unit> deleteById(QString, bool) override { return done<Unit>(platform::unit); }

    std::vector<ProfileEntity> profiles;
    QStringList upserted;
    // Both failing and gates hold full urls, not profile ids.
    QStringList failing;
    std::map<QString, std::shared_ptr<platform::detail::FirstSettled<platform::Unit>>> gates;
    std::function<void(const QString&)> onUpdated;

private:
    template <typename T> static Task<T> done(T value) {
        return [value]() -> QCoro::Task<platform::Result<T, ProfileFailure>> { co_return value; };
    }
};

using profiletest::RecordingMessenger;

// Ages and due times in the tests are worked out from this local time, which is also the fixture
// clock's first reading.
const QDateTime start(QDate(2026, 3, 1), QTime(12, 0));

// The name equals the id, so a failure toast that lists names shows the id. An empty interval
// leaves options unset, and ordinary cycles then pass the profile over.
RemoteProfileEntity remote(const QString& id, QDateTime lastUpdate, std::optional<std::chrono::hours> interval) {
    RemoteProfileEntity profile;
    profile.id = id;
    profile.name = id;
    profile.url = u"https://example.com/"_s + id;
    profile.lastUpdate = std::move(lastUpdate);
    if (interval)
        profile.options = ProfileOptions{*interval};
    return profile;
}

LocalProfileEntity local(const QString& id) {
    LocalProfileEntity profile;
    profile.id = id;
    profile.name = id;
    profile.lastUpdate = start;
    return profile;
}

// A test that needs other stored preferences calls TearDown(), changes stored or introDone, and
// calls SetUp() again, since the store is built there. The clock, repository and recorded lists
// carry over.
class ProfilesUpdateTest : public ::testing::Test {
protected:
    explicit ProfilesUpdateTest()
        : clock(start) {}

    void SetUp() override {
        stored.insert(u"intro_completed"_s, introDone);
        store = std::make_shared<MemoryKeyValueStore>(stored);
        container = profiletest::profileContainer(
            {store, clock, repository, active, [this] { return std::make_unique<RecordingConnection>(reconnected); },
             shown, messenger});
        active.add(std::nullopt);
    }
    // The listener is cancelled before its container goes. Tests that call this early get it a
    // second time at the end, so it must tolerate an already reset container.
    void TearDown() override {
        subscription.cancel();
        container.reset();
    }

    // Subscribes once and keeps the subscription, so the notifier has a listener for the rest of
    // the test. Call it before advance(), which moves the clock first and only then asks for the
    // notifier.
    ForegroundProfilesUpdateNotifier& updater() {
        if (!subscription.isActive())
            subscription = container->listen(foregroundProfilesUpdateNotifierProvider,
                                             [](const std::optional<std::pair<QString, bool>>&) {});
        return container->notifier(foregroundProfilesUpdateNotifierProvider);
    }
    // Moves the clock and lets a cycle it started end.
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        // A fatal assertion in a helper ends only the helper, so the test body goes on after a
        // timeout here.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !updater().cycleRunning(); }));
    }
    // One cycle outside the scheduler.
    void runCycle() {
        auto probe = testsupport::probe(updater().updateProfiles());
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    }
    // The update-all action, and the forced cycle it starts.
    void trigger() {
        // The action can complete while its forced cycle is still running, so the zero step below
        // runs what is due and waits for that cycle.
        auto probe = testsupport::probe(updater().trigger());
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        advance(0ms);
    }
    std::optional<QString> text(const QString& key) const { return store->getAs<QString>(key); }

    bool introDone = true;
    QMap<QString, StoredValue> stored;
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store;
    std::shared_ptr<FakeRepository> repository = std::make_shared<FakeRepository>();
    platform::BehaviorSubject<std::optional<ProfileEntity>> active;
    std::vector<std::optional<ProfileEntity>> reconnected;
    QStringList shown;
    RecordingMessenger messenger;
    // Declared after the objects it refers to, so it is destroyed before them even without
    // TearDown().
    std::unique_ptr<platform::ProviderContainer> container;
    platform::Subscription subscription;
};

TEST_F(ProfilesUpdateTest, NothingRunsBeforeTheIntroductionIsDone) {
    TearDown();
    introDone = false;
    SetUp();
    // Two days old against a 24 h interval, so it is due and only the unfinished introduction
    // holds it back.
    repository->profiles = {remote(u"a"_s, start.addDays(-2), 24h)};
    updater();
    advance(1h);
    EXPECT_FALSE(updater().schedulerStarted());
    EXPECT_TRUE(repository->upserted.isEmpty());

    auto completing = testsupport::probe(container->notifier(Preferences::introCompleted).update(true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return completing->done && updater().schedulerStarted(); }));
    advance(0ms);
    EXPECT_EQ(repository->upserted.size(), 1);
}

TEST_F(ProfilesUpdateTest, ACycleTooSoonAfterTheLastIsSkippedWithoutMovingTheCheck) {
    // An age equal to the interval, 3600 s, already counts as due. The fake never changes
    // lastUpdate, so the profile stays due and only the time since the last check can hold a cycle
    // back.
    repository->profiles = {remote(u"a"_s, start.addSecs(-3600), 1h)};
    updater();
    advance(0ms);
    EXPECT_EQ(repository->upserted.size(), 1);
    EXPECT_EQ(text(ForegroundProfilesUpdateNotifier::checkKey), ForegroundProfilesUpdateNotifier::dateTimeText(start));

    advance(600s);
    runCycle();
    EXPECT_EQ(repository->upserted.size(), 1);
    // The skipped cycle left the check where it was, so the scheduler's run 900 s after the last one goes ahead.
    EXPECT_EQ(text(ForegroundProfilesUpdateNotifier::checkKey), ForegroundProfilesUpdateNotifier::dateTimeText(start));
    // 600 + 300 = 900 s since the check at 12:00. Had the skipped cycle moved the check to 12:10,
    // this run would come only 300 s after it.
    advance(300s);
    EXPECT_EQ(repository->upserted.size(), 2);
    EXPECT_EQ(text(ForegroundProfilesUpdateNotifier::checkKey),
              ForegroundProfilesUpdateNotifier::dateTimeText(start.addSecs(900)));
}

TEST_F(ProfilesUpdateTest, ChoosesByIntervalAndForcedRunsTakeEveryRemoteProfile) {
    // At 25 h against 24 h, due is taken; fresh is only 1 h old; manual has no interval, so even
    // 30 days do not make it due; local is not remote.
    repository->profiles = {remote(u"due"_s, start.addSecs(-25 * 3600), 24h),
                            remote(u"fresh"_s, start.addSecs(-3600), 24h), remote(u"manual"_s, start.addDays(-30), {}),
                            local(u"local"_s)};
    updater();
    advance(0ms);
    EXPECT_EQ(repository->upserted, QStringList{u"https://example.com/due"_s});
    EXPECT_TRUE(messenger.toasts.empty());

    // Cleared so the count covers the forced run alone: due, fresh and manual make 3. The clock
    // has not moved since the last cycle, so a forced run ignores the minimum gap as well.
    repository->upserted.clear();
    trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return messenger.toasts.size() == 1; }));
    EXPECT_EQ(repository->upserted.size(), 3);
    EXPECT_EQ(messenger.toasts[0], std::pair(NotificationType::success, u"3 profiles updated"_s));
}

TEST_F(ProfilesUpdateTest, GivesUpAfter72HoursOfFailuresExceptInAForcedRun) {
    TearDown();
    // Builds a JSON object from profile id to the time failures began. For a that is 73 h before
    // the start, one hour past the limit.
    stored.insert(ForegroundProfilesUpdateNotifier::failingSinceKey,
                  uR"({"a":")"_s + ForegroundProfilesUpdateNotifier::dateTimeText(start.addSecs(-73 * 3600)) +
                      uR"(","gone":"2026-01-01T00:00:00.000"})"_s);
    SetUp();
    repository->profiles = {remote(u"a"_s, start.addDays(-5), 24h)};
    updater();
    advance(0ms);
    EXPECT_TRUE(repository->upserted.isEmpty());
    // Giving up keeps the entry for a. The successful forced run below is what clears it.
    const auto failing = ForegroundProfilesUpdateNotifier::readFailingSince(*store);
    EXPECT_TRUE(failing.contains(u"a"_s));
    EXPECT_FALSE(failing.contains(u"gone"_s)); // a deleted profile's entry is dropped

    trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return messenger.toasts.size() == 1; }));
    EXPECT_EQ(repository->upserted.size(), 1);
    EXPECT_TRUE(ForegroundProfilesUpdateNotifier::readFailingSince(*store).empty());
    EXPECT_EQ(messenger.toasts[0], std::pair(NotificationType::success, u"1 profile updated"_s));
}

TEST_F(ProfilesUpdateTest, AForcedRunNamesTheProfilesThatFailed) {
    // All three were updated at the start time, so the ordinary cycle takes none and the upserts
    // come from the forced run.
    repository->profiles = {remote(u"one"_s, start, 24h), remote(u"Work"_s, start, 24h), remote(u"two"_s, start, 24h)};
    repository->failing = {u"https://example.com/Work"_s};
    updater();
    advance(0ms);
    EXPECT_TRUE(repository->upserted.isEmpty());
    trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return messenger.toasts.size() == 1; }));
    EXPECT_EQ(messenger.toasts[0], std::pair(NotificationType::error, u"2 updated\n1 failed: Work"_s));
    const auto failing = ForegroundProfilesUpdateNotifier::readFailingSince(*store);
    ASSERT_TRUE(failing.contains(u"Work"_s));
    // This lies a day ahead of the clock, so failing early in a forced run uses up none of the 72
    // h.
    EXPECT_EQ(failing.at(u"Work"_s), start.addDays(1)); // last update plus its interval
    EXPECT_TRUE(shown.isEmpty());                       // bulk failures are not shown one by one
}

TEST_F(ProfilesUpdateTest, AForcedRunWithoutRemoteProfilesShowsNothing) {
    updater();
    advance(0ms);
    trigger();
    EXPECT_TRUE(messenger.toasts.empty());
}

TEST_F(ProfilesUpdateTest, AProfileStillUpdatingIsAwaitedInABulkRun) {
    repository->profiles = {remote(u"slow"_s, start, 24h)};
    repository->failing = {u"https://example.com/slow"_s};
    auto gate = std::make_shared<platform::detail::FirstSettled<platform::Unit>>();
    repository->gates[u"https://example.com/slow"_s] = gate;
    updater();
    advance(0ms);
    const auto& member = updateProfileNotifierProvider(u"slow"_s);
    auto keep = container->listen(member, [](const UpdateProfileState&) {});
    // Starts first and stops at the gate, so the bulk run finds this profile already updating.
    auto single = testsupport::probe(container->notifier(member).updateProfile(remote(u"slow"_s, start, 24h)));
    // Calls the action directly, because the fixture's trigger() would wait for a cycle that
    // cannot end while the gate is shut.
    auto forcing = testsupport::probe(updater().trigger());
    ASSERT_TRUE(testsupport::waitUntil([&] { return forcing->done; }));
    clock.advance(0ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(updater().cycleRunning());
    EXPECT_TRUE(messenger.toasts.empty());
    // One release settles both: the single update fails, and the bulk run that awaited it counts
    // the same failure.
    gate->offer(platform::unit);
    ASSERT_TRUE(testsupport::waitUntil([&] { return messenger.toasts.size() == 1 && single->done; }));
    EXPECT_EQ(messenger.toasts[0], std::pair(NotificationType::error, u"0 updated\n1 failed: slow"_s));
    EXPECT_EQ(shown.size(), 1); // the single update shows its own failure
}

TEST_F(ProfilesUpdateTest, UpdatingTheActiveProfileReconnectsWithItsStoredRecord) {
    const auto before = remote(u"a"_s, start.addDays(-1), 24h);
    auto after = before;
    after.name = u"renamed"_s;
    active.add(ProfileEntity(before));
    // Replaces the active record during the upsert. The lambda refers to the local after, so it
    // must not run once the test body has ended.
    repository->onUpdated = [&](const QString&) { active.add(ProfileEntity(after)); };
    const auto& member = updateProfileNotifierProvider(u"a"_s);
    auto keep = container->listen(member, [](const UpdateProfileState&) {});
    auto probe = testsupport::probe(container->notifier(member).updateProfile(before));
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    ASSERT_EQ(reconnected.size(), 1u);
    // The update was given before, yet the reconnect carries after: the record comes from the
    // active profile once the update is done, not from the argument.
    EXPECT_EQ(reconnected[0], ProfileEntity(after));
    EXPECT_TRUE(container->read(member).isLoading() == false);

    // Another profile's update does not reconnect.
    const auto& other = updateProfileNotifierProvider(u"b"_s);
    auto keepOther = container->listen(other, [](const UpdateProfileState&) {});
    // onUpdated fires here too and adds the record of a again, so the active id still differs from
    // b.
    auto second = testsupport::probe(container->notifier(other).updateProfile(remote(u"b"_s, start, 24h)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return second->done; }));
    EXPECT_EQ(reconnected.size(), 1u);
    // Idle again 2 s after the update.
    clock.advance(2s);
    EXPECT_FALSE(container->read(other).hasError());
}

TEST(ProfilesUpdateRules, GivingUpAndStoredTimes) {
    // No failure time means no giving up. The limit is inclusive: 71 h goes on, exactly 72 h
    // stops.
    EXPECT_FALSE(ForegroundProfilesUpdateNotifier::gaveUp(std::nullopt, start));
    EXPECT_FALSE(ForegroundProfilesUpdateNotifier::gaveUp(start.addSecs(-71 * 3600), start));
    EXPECT_TRUE(ForegroundProfilesUpdateNotifier::gaveUp(start.addSecs(-72 * 3600), start));
    EXPECT_EQ(ForegroundProfilesUpdateNotifier::dateTimeText(start), u"2026-03-01T12:00:00.000"_s);
    EXPECT_EQ(ForegroundProfilesUpdateNotifier::readDateTime(u"2026-03-01T12:00:00.000"_s), start);
    EXPECT_EQ(ForegroundProfilesUpdateNotifier::readDateTime(u"not a time"_s), std::nullopt);
    // Text that is not valid JSON reads as no recorded failures.
    MemoryKeyValueStore broken(
        QMap<QString, StoredValue>{{ForegroundProfilesUpdateNotifier::failingSinceKey, u"{not json"_s}});
    EXPECT_TRUE(ForegroundProfilesUpdateNotifier::readFailingSince(broken).empty());
    // Entries are judged one by one: the number under b and the unreadable time under c are
    // dropped, a is kept, and 1 remains.
    MemoryKeyValueStore mixed(QMap<QString, StoredValue>{
        {ForegroundProfilesUpdateNotifier::failingSinceKey, uR"({"a":"2026-03-01T12:00:00.000","b":5,"c":"x"})"_s}});
    EXPECT_EQ(ForegroundProfilesUpdateNotifier::readFailingSince(mixed).size(), 1u);
}

} // namespace
