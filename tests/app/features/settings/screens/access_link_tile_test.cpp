/*
 * Drives the access link tile through a container whose active profile is a stream fed by the
 * test. A test pushes a profile, lets the event loop deliver it and then reads the row's subtitle
 * and the refresh button. An update, whether it starts from the button or from its notifier, stops
 * at a gate inside the profile store override and fails once the gate opens. That lets the tests
 * look at the tile both during an update and after it.
 */
#include "async/behavior_subject.h"
#include "async/detached.h"
#include "async/first_settled.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/profile_failure_presenter.h"
#include "features/profile/notifier/profile_notifier.h"
#include "features/settings/widget/access_link_tile.h"
#include "features/settings/widget/preference_rows.h"
#include "wait.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// The id r1 is also the key under which the tests look up the update notifier, so the two must
// stay the same.
ProfileEntity remoteProfile() {
    RemoteProfileEntity remote;
    remote.id = u"r1"_s;
    remote.active = true;
    remote.name = u"Office"_s;
    remote.url = u"https://example.test/sub"_s;
    remote.lastUpdate = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    return ProfileEntity(remote);
}

// Carries no URL, unlike the remote profile, and the tile offers no refresh for it.
ProfileEntity localProfile() {
    LocalProfileEntity local;
    local.id = u"l1"_s;
    local.active = true;
    local.name = u"Home"_s;
    local.lastUpdate = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    return ProfileEntity(local);
}

// The tile over an active profile stream; the profile store of an update answers when the test opens its gate
// (with a failure: no store in this test), so "updating" lasts as long as the test wants.
class AccessLinkTileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty profile is pushed before the tile is built, so the tile starts from a known
        // value and not from a stream that has yet to speak.
        active.add(std::nullopt);
        tile = std::make_unique<AccessLinkTile>(container);
        tile->resize(600, 140);
        tile->show();
        settle();
    }
    void TearDown() override {
        // A test may end with an update still waiting. Opening the gate and turning the event loop
        // lets that update finish while the tile and the container still exist.
        gate->offer(platform::unit);
        settle();
        tile.reset();
    }
    static void settle() {
        // Handling one event can post another, so a single pass may leave the tile half updated.
        // The number of passes is fixed, so this cannot hang.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Asks whether the button would show if the tile did, so the answer does not depend on the
    // state of the window itself.
    bool refreshShown() const { return tile->refreshButton()->isVisibleTo(tile.get()); }

    testsupport::FakeClock clock;
    platform::BehaviorSubject<std::optional<ProfileEntity>> active;
    std::shared_ptr<platform::detail::FirstSettled<platform::Unit>> gate =
        std::make_shared<platform::detail::FirstSettled<platform::Unit>>();
    int storeReads = 0;
    QStringList failures;
    // Declared after the clock, the stream, the gate and the counters that its overrides reach, so
    // it is destroyed before them. The tile, built over the container, comes after it for the same
    // reason.
    platform::ProviderContainer container{
        {
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(
                                            std::make_shared<MemoryKeyValueStore>())),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWith(translationsProvider,
                                   [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   }),
            platform::overrideWith(activeProfileProvider, [this](platform::Ref&) { return active.stream(); }),
            platform::overrideWith(profileRepositoryProvider,
                                   [this](platform::Ref) -> QCoro::Task<std::shared_ptr<ProfileRepository>> {
                                       // Counted before the wait, so an update held at the gate is
                                       // already included.
                                       ++storeReads;
                                       // The coroutine keeps its own share of the gate, so the
                                       // gate stays alive while the coroutine is suspended on it.
                                       auto waiting = gate;
                                       co_await waiting->wait();
                                       throw std::runtime_error("no profile store here");
                                   }),
            platform::overrideWithValue(profileFailurePresenterProvider,
                                        ProfileFailurePresenter([this](const ProfileFailure&, const QString& title) {
                                            failures << title;
                                        })),
        },
        clock};
    std::unique_ptr<AccessLinkTile> tile;
};

// Goes from no profile to a local one, a remote one and back to none, so the refresh button is
// seen both to appear and to disappear.
TEST_F(AccessLinkTileTest, withoutAProfileOrWithALocalOneOnlyPasteIsOffered) {
    EXPECT_EQ(tile->row()->subtitle(), u"No access link yet"_s);
    EXPECT_FALSE(refreshShown());
    EXPECT_TRUE(tile->findChild<QPushButton*>(u"paste"_s)->isVisibleTo(tile.get()));

    active.add(localProfile());
    settle();
    EXPECT_TRUE(tile->row()->subtitle().startsWith(u"Home · "_s)) << tile->row()->subtitle().toStdString();
    EXPECT_FALSE(refreshShown());

    active.add(remoteProfile());
    settle();
    EXPECT_TRUE(tile->row()->subtitle().startsWith(u"Office · "_s));
    EXPECT_TRUE(refreshShown());
    active.add(std::nullopt);
    settle();
    EXPECT_FALSE(refreshShown());
}

TEST_F(AccessLinkTileTest, refreshUpdatesTheProfileOnceAndSpinsWhileTheUpdateRuns) {
    active.add(remoteProfile());
    settle();
    QPushButton* refresh = tile->refreshButton();
    // The cache key changes when an icon is replaced, which tells the idle picture from the busy
    // one without comparing pixels.
    const qint64 idleIcon = refresh->icon().cacheKey();
    ASSERT_TRUE(refresh->isEnabled());

    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return tile->updating(); }));
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_NE(refresh->icon().cacheKey(), idleIcon) << "the ring stands in for the sync icon";
    EXPECT_TRUE(container.read(updateProfileNotifierProvider(u"r1"_s)).isLoading());
    // Disabled: a second press starts nothing.
    QTest::mouseClick(refresh, Qt::LeftButton);
    // This call bypasses the mouse event, and Qt ignores it too while the button is disabled.
    refresh->click();
    settle();
    EXPECT_EQ(storeReads, 1);

    // The update ends (here failing, shown by the update notifier): the button comes back.
    gate->offer(platform::unit);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tile->updating(); }));
    EXPECT_TRUE(refresh->isEnabled());
    // One update ran, so one failure is presented; the ignored presses add none.
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(AccessLinkTileTest, anUpdateStartedElsewhereShowsOnTheTile) {
    active.add(remoteProfile());
    settle();
    // The notifier is looked up by profile id, so this is the one the tile follows for r1 and its
    // loading state reaches the button without a click.
    auto& updater = container.notifier(updateProfileNotifierProvider(u"r1"_s));
    // Nothing awaits this update. It stays at the gate until the teardown opens it.
    platform::startDetached(updater.updateProfile(*remoteProfile().remote()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return tile->updating(); }));
    EXPECT_FALSE(tile->refreshButton()->isEnabled());
}

} // namespace
