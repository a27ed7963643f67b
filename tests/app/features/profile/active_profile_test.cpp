/*
 * Checks that the providers for the active profile and for the existence of any profile follow the
 * rows of the profile table. Writes go through the data source, and listeners collect what the
 * providers send in response. The tests compare these lists, so they notice missing values as well
 * as needless repeats.
 */
#include "../../core/db/db_test_support.h"
#include "features/profile/data/profile_data_providers.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/data/profile_path_resolver.h"

using namespace dbtest;

namespace {

class ActiveProfileTest : public DbFixture {
protected:
    void SetUp() override {
        // All three platform folders point to the fixture's folder, so the directories derived
        // from them lie there too.
        const QString folder = dir.path();
        container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(platformFoldersProvider, PlatformFolders{folder, folder, folder})});
    }
    void TearDown() override {
        // Statements still queued finish before the database goes with the container.
        await(container->read(dbProvider)->close());
        container.reset();
    }
    ProfileDataSource& dao() { return *container->read(profileDataSourceProvider); }

    std::unique_ptr<platform::ProviderContainer> container;
};

// The id is used for two of the values and the date is fixed, so two entries differ just in id and
// active flag.
ProfileEntriesCompanion activeEntry(const QString& id, bool active) {
    return ProfileEntriesCompanion::insert(id, ProfileType::local, active, id,
                                           QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
}

} // namespace

TEST_F(ActiveProfileTest, FollowsTheActiveRowAndWhetherAnyRowExists) {
    std::vector<std::optional<QString>> active;
    std::vector<bool> any;
    auto s1 = container->listen(
        activeProfileProvider,
        [&](const platform::AsyncValue<std::optional<ProfileEntity>>& value) {
            // States without a value, such as loading, are skipped. A value that holds no profile
            // is recorded as nullopt, which means that no row is active.
            if (const auto* profile = value.valueOrNull())
                active.push_back(*profile ? std::optional((*profile)->id()) : std::nullopt);
        },
        {.fireImmediately = true});
    auto s2 = container->listen(
        hasAnyProfileProvider,
        [&](const platform::AsyncValue<bool>& value) {
            if (const auto* has = value.valueOrNull())
                any.push_back(*has);
        },
        {.fireImmediately = true});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !active.empty() && !any.empty(); }));
    EXPECT_EQ(active.back(), std::nullopt);
    EXPECT_EQ(any, std::vector<bool>{false});

    await(dao().insert(activeEntry(QStringLiteral("a"), true)));
    await(dao().insert(activeEntry(QStringLiteral("b"), false)));
    EXPECT_EQ(active.back(), QStringLiteral("a"));
    // The second row adds nothing here: the answer was already true, and an equal value is not
    // sent again.
    EXPECT_EQ(any, (std::vector<bool>{false, true}));

    // Pinning the active profile is a new value.
    const auto before = active.size();
    // Just pinned is set, so the edit leaves the id and the active flag alone. The listener must
    // still hear of it, exactly once.
    ProfileEntriesCompanion pin;
    pin.pinned = true;
    await(dao().edit(QStringLiteral("a"), pin));
    EXPECT_EQ(active.size(), before + 1);

    // Row b was stored as inactive and becomes active when the active row goes. Deleting b as well
    // leaves no successor, and the existence flag turns false.
    await(dao().deleteById(QStringLiteral("a"), true));
    EXPECT_EQ(active.back(), QStringLiteral("b"));
    await(dao().deleteById(QStringLiteral("b"), true));
    EXPECT_EQ(active.back(), std::nullopt);
    EXPECT_EQ(any, (std::vector<bool>{false, true, false}));
}

TEST_F(ActiveProfileTest, ThePathResolverLiesInTheWorkingDirectory) {
    // The directories are awaited first because the resolver is then read without waiting.
    const auto directories = await(container->future(appDirectoriesProvider));
    EXPECT_EQ(container->read(profilePathResolverProvider).directory(),
              QDir(directories.workingDir).filePath(QStringLiteral("configs")));
}
