/*
 * Tests the chain feature from its plain value functions up to the provider that resolves a slot's
 * profile. The first half needs no container: it checks how texts become modes, when a slot counts
 * as enabled, and what is shown for modes, levels and themes. The second half puts a fake
 * repository and a fixed active profile under the real slot provider, then compares the settled
 * value with the id left in the settings. Those tests fill the repository before they follow the
 * slot, since following it is what starts the look-up.
 */
#include "../settings/options_test_support.h"
#include "core/theme/app_theme.h"
#include "features/chain/model/chain_const.h"
#include "features/chain/model/chain_mode.h"
#include "features/chain/model/chain_timeline_level.h"
#include "features/chain/notifier/chain_profile_notifier.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using C = ConfigOptions;
using optionstest::OptionsFixture;

// --- Modes and slots ---

TEST(ChainMode, FromStoredKeepsPsiphonAndWarpOnly) {
    // "profile" and unknown texts give back the fallback, whichever it is. The psiphon and warp
    // rows use the opposite mode as fallback, so they cannot pass by falling back: "psiphon" with
    // warp behind it must still read as psiphon.
    const struct {
        const char* stored;
        ChainMode fallback;
        ChainMode expected;
    } cases[] = {
        {"profile", ChainMode::warp, ChainMode::warp},
        {"profile", ChainMode::psiphon, ChainMode::psiphon},
        {"psiphon", ChainMode::warp, ChainMode::psiphon},
        {"warp", ChainMode::psiphon, ChainMode::warp},
        {"nothing", ChainMode::psiphon, ChainMode::psiphon},
        {"", ChainMode::warp, ChainMode::warp},
        {"warp_auto", ChainMode::psiphon, ChainMode::psiphon},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chainModeFromStored(QString::fromUtf8(c.stored), c.fallback), c.expected) << c.stored;
}

// The loop runs over the enum, so a tunnel added later is held to the same rule without a change
// here.
TEST(ChainMode, FromKeyReadsEveryWarpTunnelAsWarp) {
    for (const auto tunnel : enumValues<WarpTunnel>())
        EXPECT_EQ(chainModeFromKey(enumKey(tunnel)), ChainMode::warp) << enumKey(tunnel).toStdString();
    EXPECT_EQ(chainModeFromKey(enumKey(ChainMode::psiphon)), ChainMode::psiphon);
    EXPECT_EQ(chainModeFromKey(enumKey(ChainMode::profile)), ChainMode::profile);
    // There is no fallback in this reader: an unknown or null key gives nullopt and the caller has
    // to handle it. A known beginning is not enough, as "psiphon_auto" shows.
    EXPECT_EQ(chainModeFromKey(QStringLiteral("psiphon_auto")), std::nullopt);
    EXPECT_EQ(chainModeFromKey(QString()), std::nullopt);
}

// The six rows pair both slots with off, their own status and the other slot's status. One status
// value is shared by both slots, so at most one of them is enabled at a time.
TEST(ChainType, EnabledOnlyByItsOwnStatus) {
    const struct {
        ChainType type;
        ChainStatus status;
        bool enabled;
    } cases[] = {
        {ChainType::extraSecurity, ChainStatus::off, false},
        {ChainType::extraSecurity, ChainStatus::extraSecurity, true},
        {ChainType::extraSecurity, ChainStatus::unblocker, false},
        {ChainType::unblocker, ChainStatus::off, false},
        {ChainType::unblocker, ChainStatus::extraSecurity, false},
        {ChainType::unblocker, ChainStatus::unblocker, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isEnable(c.type, c.status), c.enabled) << toString(c.type).toStdString() << enumName(c.status).toStdString();
        // The two functions must stay exact opposites, so each row checks both.
        EXPECT_EQ(isDisable(c.type, c.status), !c.enabled);
    }
}

TEST(Chain, TextFormsAndPresentation) {
    const Translations t;
    // toString gives the type-qualified name and needs no translations, while present gives the
    // text shown to the user.
    EXPECT_EQ(toString(ChainType::extraSecurity), QStringLiteral("ChainType.extraSecurity"));
    EXPECT_EQ(toString(ChainType::unblocker), QStringLiteral("ChainType.unblocker"));
    EXPECT_EQ(toString(ChainMode::psiphon), QStringLiteral("ChainMode.psiphon"));
    EXPECT_EQ(toString(ChainMode::profile), QStringLiteral("ChainMode.profile"));
    EXPECT_EQ(toString(ChainTimelineLevel::mainProfile), QStringLiteral("ChainTimelineLevel.mainProfile"));
    EXPECT_EQ(present(ChainMode::psiphon, t), QStringLiteral("Psiphon"));
    EXPECT_EQ(present(ChainMode::warp, t), QStringLiteral("WARP"));
    EXPECT_EQ(present(ChainMode::profile, t), QStringLiteral("Profile"));
}

TEST(ChainTimelineLevel, TitlesMessagesAndIcons) {
    const Translations t;
    const auto levels = enumValues<ChainTimelineLevel>();
    // A new level changes this count and the number of distinct icons expected at the end.
    ASSERT_EQ(levels.size(), 5);
    EXPECT_EQ(present(ChainTimelineLevel::app, t).title, QStringLiteral("App"));
    EXPECT_TRUE(present(ChainTimelineLevel::app, t).message.startsWith(QStringLiteral("Start point: ")));
    // The whole struct is compared, so this also requires the message to be empty.
    EXPECT_EQ(present(ChainTimelineLevel::mainProfile, t), (ChainTimelineText{QStringLiteral("Main profile"), {}}));
    EXPECT_EQ(present(ChainTimelineLevel::filtering, t).title, QStringLiteral("Filtering"));
    EXPECT_EQ(icon(ChainTimelineLevel::app), ChainConst::iconByPlatform());
    // The name is pinned for the platform the test runs on, because the function picks the icon by
    // platform.
    EXPECT_EQ(ChainConst::iconByPlatform(), QStringLiteral("computer-laptop"));
    QStringList icons;
    for (const auto level : levels) {
        EXPECT_FALSE(present(level, t).title.isEmpty());
        icons.append(icon(level));
    }
    // If two levels shared an icon, the list would shrink below five here.
    icons.removeDuplicates();
    EXPECT_EQ(icons.size(), 5);
}

TEST(ChainConst, FinalIpColourFollowsTheBrightness) {
    const AppTheme theme;
    // rgba() includes the alpha byte, so the leading FF also requires an opaque colour.
    EXPECT_EQ(ChainConst::finalIpColor(theme.darkTheme()).rgba(), 0xFF99AD7Au);
    EXPECT_EQ(ChainConst::finalIpColor(theme.lightTheme()).rgba(), 0xFF57880Du);
}

// --- The slot's profile ---

LocalProfileEntity local(const char* id) {
    LocalProfileEntity profile;
    profile.id = QString::fromUtf8(id);
    // The name repeats the id, so profiles with different ids never compare equal by accident.
    profile.name = profile.id;
    return profile;
}

// Stored profiles by id; a look-up of an id in `failing` fails.
class FakeRepository final : public ProfileRepository {
public:
    Task<std::optional<ProfileEntity>> getById(QString id) override {
        // A task is a callable here, so the look-up is recorded when the task is run, not when
        // getById is called.
        return [this, id]() -> QCoro::Task<platform::Result<std::optional<ProfileEntity>, ProfileFailure>> {
            lookups.append(id);
            // This comes before the map, so an id that is both stored and listed as failing still
            // fails.
            if (failing.contains(id))
                co_return std::unexpected(ProfileFailure::invalidConfig(QStringLiteral("broken")));
            const auto it = profiles.find(id);
            // A missing id is a success without a profile, not a failure. The tests for a deleted
            // profile and for a failed look-up depend on that difference.
            if (it == profiles.end())
                co_return std::optional<ProfileEntity>();
            co_return std::optional<ProfileEntity>(it->second);
        };
    }
    Task<Unit> init() override { return unused<Unit>(); }
    // A stream cannot carry the failure as a task does, so this one throws at the call itself.
    platform::Stream<ProfileList> watchAll(ProfilesSort, SortMode) override { throw std::logic_error("unused"); }
    Task<Unit> upsertRemote(QString, UpsertRemoteOptions) override { return unused<Unit>(); }
    Task<Unit> validateConfig(QString, QString, QString) override { return unused<Unit>(); }
    Task<QString> addLocal(QString, std::optional<UserOverride>) override { return unused<QString>(); }
    Task<Unit> offlineUpdate(ProfileEntity, QString) override { return unused<Unit>(); }
    Task<QString> getRawConfig(QString) override { return unused<QString>(); }
    Task<QString> generateConfig(QString) override { return unused<QString>(); }
    Task<Unit> setUserOverride(QString, UserOverride) override { return unused<Unit>(); }
    Task<Unit> setAsActive(QString) override { return unused<Unit>(); }
    Task<Unit> setPinned(QString, bool) override { return unused<Unit>(); }
    Task<Unit> deleteById(QString, bool) override { return unused<Unit>(); }

    std::map<QString, ProfileEntity> profiles;
    QStringList failing;
    QStringList lookups;

private:
    template <typename T> static Task<T> unused() {
        // Without a co_ keyword in its body this lambda is an ordinary function, so it throws as
        // soon as the task is run.
        return []() -> QCoro::Task<platform::Result<T, ProfileFailure>> { throw std::logic_error("unused"); };
    }
};

struct SlotFixture {
    // The active profile is given as a ready value, so only the repository look-up and the storing
    // of an id take their own course.
    SlotFixture(std::optional<ProfileEntity> active, QMap<QString, StoredValue> stored = {})
        : repository(std::make_shared<FakeRepository>())
        , options(std::move(stored),
                  {
                      platform::overrideWithValue(activeProfileProvider,
                                                  platform::AsyncValue<std::optional<ProfileEntity>>::data(active)),
                      platform::overrideWithValue(
                          profileRepositoryProvider,
                          platform::AsyncValue<std::shared_ptr<ProfileRepository>>::data(repository)),
                  }) {}

    platform::ProviderContainer& container() { return *options.container; }
    // The slot's settled value, followed as the chain options page does.
    platform::AsyncValue<std::optional<ProfileEntity>> slot(ChainType type) {
        // The subscription is kept so that the slot stays followed after this method returns. The
        // deletion test relies on it when it waits for the slot to build again without reading it.
        follows.push_back(container().listen(chainProfileNotifierProvider(type), [](const auto&) {}));
        const auto& provider = chainProfileNotifierProvider(type);
        // An ASSERT needs a function returning void, so a time-out is only recorded here and the
        // unsettled value is returned.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !container().read(provider).isLoading(); }));
        return container().read(provider);
    }
    std::optional<QString> storedId(ChainType type) {
        return container().read(type == ChainType::extraSecurity ? C::extraSecurityProfileId : C::unblockerProfileId);
    }

    // The order of these members matters: the repository must exist before the options take it in
    // their overrides, and the subscriptions, declared last, are released before the container.
    std::shared_ptr<FakeRepository> repository;
    OptionsFixture options;
    std::vector<platform::Subscription> follows;
};

TEST(ChainProfileNotifier, WithoutActiveProfileBothSlotsAreEmptyAndStoreNothing) {
    SlotFixture f(std::nullopt);
    for (const auto type : {ChainType::extraSecurity, ChainType::unblocker}) {
        const auto value = f.slot(type);
        ASSERT_TRUE(value.hasValue()) << toString(type).toStdString();
        // The outer layer says that the slot has settled, the inner optional that it holds no
        // profile.
        EXPECT_EQ(*value.valueOrNull(), std::nullopt);
        EXPECT_EQ(f.storedId(type), std::nullopt);
    }
    // The store is asked directly, because a setting that reads as nullopt could still have an
    // entry behind it.
    EXPECT_FALSE(f.options.store->get(QStringLiteral("extra-security-profile-id")).has_value());
    EXPECT_FALSE(f.options.store->get(QStringLiteral("unblocker-profile-id")).has_value());
}

TEST(ChainProfileNotifier, FirstReadTakesTheActiveProfileAndStoresIt) {
    const ProfileEntity active = local("a");
    SlotFixture f(active);
    // Storing the id can build the slot again, and that look-up of "a" has to succeed too.
    f.repository->profiles.emplace(QStringLiteral("a"), active);
    const auto value = f.slot(ChainType::unblocker);
    ASSERT_TRUE(value.hasValue());
    EXPECT_EQ(*value.valueOrNull(), active);
    EXPECT_EQ(f.storedId(ChainType::unblocker), QStringLiteral("a"));
    EXPECT_EQ(f.storedId(ChainType::extraSecurity), std::nullopt) << "the other slot is its own";
}

TEST(ChainProfileNotifier, StoredProfileWinsOverTheActiveOne) {
    const ProfileEntity stored = local("s");
    // The active profile "a" is not in the repository, and "s" is not active, so the expected
    // value can only come from the stored id.
    SlotFixture f(ProfileEntity(local("a")), {{QStringLiteral("extra-security-profile-id"), StoredValue(QStringLiteral("s"))}});
    f.repository->profiles.emplace(QStringLiteral("s"), stored);
    const auto value = f.slot(ChainType::extraSecurity);
    ASSERT_TRUE(value.hasValue());
    EXPECT_EQ(*value.valueOrNull(), stored);
    EXPECT_EQ(f.storedId(ChainType::extraSecurity), QStringLiteral("s"));
}

TEST(ChainProfileNotifier, DeletedProfileFallsBackToTheActiveOneAndStoresIt) {
    const ProfileEntity active = local("b");
    // No profile has this id, so the look-up succeeds with nothing and the slot turns to the
    // active profile.
    SlotFixture f(active, {{QStringLiteral("extra-security-profile-id"), StoredValue(QStringLiteral("deleted"))}});
    f.repository->profiles.emplace(QStringLiteral("b"), active);
    const auto value = f.slot(ChainType::extraSecurity);
    ASSERT_TRUE(value.hasValue());
    EXPECT_EQ(*value.valueOrNull(), active);
    // The value can settle before the new id is stored, hence the wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.storedId(ChainType::extraSecurity) == QStringLiteral("b"); }));
    // The stored id builds the value once more, which now finds the stored profile.
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.repository->lookups.contains(QStringLiteral("b")); }));
    EXPECT_EQ(*f.container().read(chainProfileNotifierProvider(ChainType::extraSecurity)).valueOrNull(), active);
}

// An active profile is at hand, yet a failed look-up does not fall back to it. The stored id stays
// "x", so a passing failure does not cost the user the choice.
TEST(ChainProfileNotifier, FailedLookUpIsTheValuesError) {
    SlotFixture f(ProfileEntity(local("a")), {{QStringLiteral("unblocker-profile-id"), StoredValue(QStringLiteral("x"))}});
    f.repository->failing.append(QStringLiteral("x"));
    const auto value = f.slot(ChainType::unblocker);
    EXPECT_TRUE(value.hasError());
    EXPECT_EQ(f.storedId(ChainType::unblocker), QStringLiteral("x"));
}

} // namespace
