/*
 * Exercises the profile list logic from two pure functions, which pick inactive profiles and order
 * deletions, up to the notifiers that sort, delete, select and pin. The fixture tests reach a
 * notifier through sort() or profiles(), drive its task to the end with run(), and then compare
 * what the fake repository, messenger, connection log and key-value store hold. The listeners
 * opened on the way belong to the fixture and are cancelled before the container is destroyed.
 */
#include "core/preferences/preferences.h"
#include "features/profile/notifier/profiles_notifier.h"
#include "features/profile/notifier/profiles_update_notifier.h"
#include "features/settings/data/config_options.h"
#include "profiles_ui_fixture.h"

using namespace profiles_ui_test;
using namespace std::chrono_literals;

namespace {

// The first field stays 0, so used alone is weighed against total: info(10, 10, ...) sits exactly
// at the limit and info(9, 10, ...) just below it.
SubscriptionInfo info(qint64 used, qint64 total, QDateTime expire) {
    return SubscriptionInfo{0, used, total, std::move(expire)};
}

// The rules are tried in the order expired, out of traffic, updates failing, and the first match
// gives the reason. Changing that order changes what a profile matching several rules reports.
TEST(FindInactiveProfiles, AppliesTheFirstRuleThatMatches) {
    const QDateTime now = start;
    // The exact edge of the failing rule: a failure that began at this instant counts, one that
    // began a second later does not.
    const QDateTime past72 = now.addMSecs(-72LL * 3600 * 1000);
    // Keeps the expiry rule out of play, so traffic or failing updates decide the case.
    const QDateTime farFuture = now.addDays(30);
    struct Case {
        const char* what;
        ProfileEntity profile;
        // When empty, the profile gets no entry in the failing map at all.
        std::optional<QDateTime> failingSince;
        // When empty, the profile must not be reported.
        std::optional<InactiveReason> reason;
        // Expected start of the inactive state: the expiry time for expired, the first failure for
        // updateFailing, and nothing for noTraffic.
        std::optional<QDateTime> since;
    };
    // Overrides the builder's last update, because a failure counts only if no update came after
    // it. With the failure at past72, an update 60 s earlier leaves the profile inactive and one
    // 60 s later makes it active.
    auto withUpdate = [](RemoteProfileEntity p, QDateTime lastUpdate) {
        p.lastUpdate = std::move(lastUpdate);
        return p;
    };
    // The first row meets two rules, being a second past expiry and at 10 of 10, and must read
    // expired. The local profile has been failing for eight days and still must not be reported,
    // as that rule leaves local profiles out.
    const std::vector<Case> cases = {
        {"expired and out of traffic reads expired", remote(u"a"_s, info(10, 10, now.addSecs(-1))), {},
         InactiveReason::expired, now.addSecs(-1)},
        {"expiring exactly now is expired", remote(u"b"_s, info(0, 10, now)), {}, InactiveReason::expired, now},
        {"used at the total is no traffic", remote(u"c"_s, info(10, 10, farFuture)), {}, InactiveReason::noTraffic, {}},
        {"traffic left is active", remote(u"d"_s, info(9, 10, farFuture)), {}, {}, {}},
        {"failing exactly 72 h since after the last update", withUpdate(remote(u"e"_s), past72.addSecs(-60)), past72,
         InactiveReason::updateFailing, past72},
        {"failing 72 h but updated since", withUpdate(remote(u"f"_s), past72.addSecs(60)), past72, {}, {}},
        {"failing for less than 72 h", withUpdate(remote(u"g"_s), past72.addDays(-1)), past72.addSecs(1), {}, {}},
        {"a local profile never", local(u"h"_s), past72.addDays(-5), {}, {}},
        {"failing with traffic left", withUpdate(remote(u"i"_s, info(1, 10, farFuture)), past72.addDays(-1)),
         past72, InactiveReason::updateFailing, past72},
    };
    for (const Case& c : cases) {
        std::map<QString, QDateTime> failing;
        if (c.failingSince)
            failing.emplace(c.profile.id(), *c.failingSince);
        // One profile per call, so a result can come only from the case at hand.
        const auto found = findInactiveProfiles({c.profile}, failing, now);
        if (!c.reason) {
            EXPECT_TRUE(found.empty()) << c.what;
            continue;
        }
        // Stops the test before found[0] is read from an empty result.
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].reason, *c.reason) << c.what;
        EXPECT_EQ(found[0].since, c.since) << c.what;
    }
}

// Only the active profile moves: a, active, b becomes a, b, active, and the others keep their
// relative order.
TEST(ProfilesNotifierOrder, DeletesTheActiveProfileLast) {
    RemoteProfileEntity active = remote(u"active"_s);
    active.active = true;
    const auto ordered = ProfilesNotifier::deletionOrder({ProfileEntity(remote(u"a"_s)), active, local(u"b"_s)});
    QStringList ids;
    for (const auto& p : ordered)
        ids << p.id();
    // The extra parentheses stop the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(ids, (QStringList{u"a"_s, u"b"_s, u"active"_s}));
}

// Adds listeners to the shared fixture that open on first use, so a test listens only to the
// notifiers it asks for.
class ProfilesState : public ProfilesUiFixture {
protected:
    // The first call opens the listener and later calls find it active, so repeated use within a
    // test does not stack listeners.
    ProfilesSortNotifier& sort() {
        if (!sortWatch.isActive())
            sortWatch = container->listen(profilesSortNotifierProvider, [](const ProfilesSortOrder&) {});
        return container->notifier(profilesSortNotifierProvider);
    }
    ProfilesNotifier& profiles() {
        if (!listWatch.isActive())
            listWatch = container->listen(profilesNotifierProvider, [](const auto&) {});
        return container->notifier(profilesNotifierProvider);
    }
    void TearDown() override {
        // Both listeners must end before the base class resets the container they were opened on.
        sortWatch.cancel();
        listWatch.cancel();
        ProfilesUiFixture::TearDown();
    }

    platform::Subscription sortWatch;
    platform::Subscription listWatch;
};

TEST_F(ProfilesState, SortKeysCarryTheirNaturalDirectionAndToggleFlips) {
    EXPECT_EQ(sort().state(), (ProfilesSortOrder{ProfilesSort::lastUpdate, SortMode::descending}));
    // The steps are functions, not ready tasks, so each call is made when the loop reaches it,
    // after the previous one has finished. The third step picks name again while it is descending,
    // which shows that choosing a key resets its direction to the natural one instead of keeping
    // the toggled one.
    const std::vector<std::pair<std::function<QCoro::Task<void>()>, ProfilesSortOrder>> steps = {
        {[&] { return sort().changeSort(ProfilesSort::name); }, {ProfilesSort::name, SortMode::ascending}},
        {[&] { return sort().toggleMode(); }, {ProfilesSort::name, SortMode::descending}},
        {[&] { return sort().changeSort(ProfilesSort::name); }, {ProfilesSort::name, SortMode::ascending}},
        {[&] { return sort().toggleMode(); }, {ProfilesSort::name, SortMode::descending}},
        {[&] { return sort().toggleMode(); }, {ProfilesSort::name, SortMode::ascending}},
        {[&] { return sort().changeSort(ProfilesSort::lastUpdate); }, {ProfilesSort::lastUpdate, SortMode::descending}},
    };
    for (const auto& [step, expected] : steps) {
        run(step());
        EXPECT_EQ(sort().state(), expected);
    }
    // The choice is also persisted as key and direction joined by a colon; this is the state after
    // the last step.
    EXPECT_EQ(store->getAs<QString>(u"profiles_sort"_s), u"lastUpdate:descending"_s);
}

TEST_F(ProfilesState, TheListFollowsTheStoreInTheChosenOrder) {
    // Added before the notifier is first listened to, so it replaces the empty list from SetUp as
    // the latest value.
    repository->lists.add(StoreList(std::vector<ProfileEntity>{remote(u"a"_s), local(u"b"_s)}));
    profiles();
    ASSERT_TRUE(testsupport::waitUntil([&] { return container->read(profilesNotifierProvider).hasValue(); }));
    EXPECT_EQ(container->read(profilesNotifierProvider).valueOrNull()->size(), 2u);
    ASSERT_FALSE(repository->watched.empty());
    EXPECT_EQ(repository->watched.back(), std::make_pair(ProfilesSort::lastUpdate, SortMode::descending));

    // A new sort key must make the notifier watch the repository again; the fake records the
    // requested order but does not sort.
    run(sort().changeSort(ProfilesSort::name));
    ASSERT_TRUE(testsupport::waitUntil([&] { return repository->watched.back().first == ProfilesSort::name; }));

    // A failure inside the stream has to surface as an error state, not as an empty list.
    repository->lists.add(StoreList(std::unexpected(ProfileFailure::notFound())));
    ASSERT_TRUE(testsupport::waitUntil([&] { return container->read(profilesNotifierProvider).hasError(); }));
}

TEST_F(ProfilesState, BulkDeleteSkipsFailuresAndReportsTwoOfThree) {
    RemoteProfileEntity activeProfile = remote(u"active"_s);
    activeProfile.active = true;
    // The failure hits the first deletion made, so the other two show that the batch goes on after
    // it.
    repository->failingDeletes << u"b"_s;
    run(profiles().deleteProfiles({activeProfile, remote(u"b"_s), local(u"c"_s)}));
    ASSERT_EQ(repository->deletions.size(), 3u);
    // The flag tells the repository whether the profile was active. The active one was passed
    // first but goes last.
    EXPECT_EQ(repository->deletions[0], std::make_pair(u"b"_s, false));
    EXPECT_EQ(repository->deletions[1], std::make_pair(u"c"_s, false));
    EXPECT_EQ(repository->deletions[2], std::make_pair(u"active"_s, true));
    // The connection stops only for the active one, just before it goes.
    EXPECT_EQ(connection, QStringList{u"abort"_s});
    // One toast covers the whole batch, and a partial failure makes it an error.
    ASSERT_EQ(messenger.toasts.size(), 1u);
    EXPECT_EQ(messenger.toasts[0].first, NotificationType::error);
    EXPECT_EQ(messenger.toasts[0].second, u"2 of 3 profiles deleted"_s);

    messenger.toasts.clear();
    // An empty batch still reports, with a count of 0.
    run(profiles().deleteProfiles({}));
    EXPECT_EQ(toastTexts(), QStringList{u"0 profiles deleted"_s});
    run(profiles().deleteProfile(remote(u"x"_s)));
    EXPECT_EQ(toastTexts().last(), u"Profile deleted"_s);
}

// The hop options store profile ids, so deleting a profile must not leave an option pointing at
// it. An option naming another profile stays untouched.
TEST_F(ProfilesState, DeletingAHopProfileRepointsTheHopToTheNewActiveProfile) {
    run(container->notifier(ConfigOptions::extraSecurityProfileId).update(u"gone"_s));
    run(container->notifier(ConfigOptions::unblockerProfileId).update(u"other"_s));
    RemoteProfileEntity now = remote(u"now-active"_s);
    now.active = true;
    // Published before the deletion, so this is the profile the notifier finds active when it
    // looks for a replacement.
    active.add(ProfileEntity(now));
    run(profiles().deleteProfile(remote(u"gone"_s)));
    EXPECT_EQ(container->read(ConfigOptions::extraSecurityProfileId), std::optional<QString>(u"now-active"_s));
    EXPECT_EQ(container->read(ConfigOptions::unblockerProfileId), std::optional<QString>(u"other"_s));

    // With no active profile to fall back on, the option is cleared.
    active.add(std::nullopt);
    run(profiles().deleteProfile(remote(u"now-active"_s)));
    EXPECT_EQ(container->read(ConfigOptions::extraSecurityProfileId), std::nullopt);
}

TEST_F(ProfilesState, SelectPinAndConfigGoToTheStore) {
    run(profiles().selectActiveProfile(u"a"_s));
    EXPECT_EQ(repository->activated, QStringList{u"a"_s});
    RemoteProfileEntity pinned = remote(u"p"_s);
    pinned.pinned = true;
    run(profiles().togglePin(pinned));
    // The new state is the opposite of the one passed in: pinned is true, so false is stored.
    EXPECT_EQ(repository->pins.back(), std::make_pair(u"p"_s, false));
    const auto config = run(profiles().generateConfig(remote(u"q"_s)));
    ASSERT_TRUE(config->value);
    // The fake writes the requested id into its config, so finding q shows that the right profile
    // was asked for.
    EXPECT_TRUE(config->value->contains(u"q"_s));
}

TEST_F(ProfilesState, FindInactiveReadsTheFailingSinceMap) {
    RemoteProfileEntity failing = remote(u"f"_s);
    failing.lastUpdate = start.addDays(-10);
    repository->lists.add(StoreList(std::vector<ProfileEntity>{failing, remote(u"ok"_s)}));
    // Four days is 96 h, past the 72 h limit, and the last update ten days ago lies before the
    // failure began.
    const QString since = ForegroundProfilesUpdateNotifier::dateTimeText(start.addDays(-4));
    // The map is stored as a JSON object from profile id to time text. The profile named ok has no
    // entry, so it must not be found.
    run(store->set(ForegroundProfilesUpdateNotifier::failingSinceKey, u"{\"f\":\""_s + since + u"\"}"_s));
    const auto found = run(profiles().findInactive());
    ASSERT_TRUE(found->value);
    ASSERT_EQ(found->value->size(), 1u);
    EXPECT_EQ(found->value->front().profile.id, u"f"_s);
    EXPECT_EQ(found->value->front().reason, InactiveReason::updateFailing);
}

} // namespace
