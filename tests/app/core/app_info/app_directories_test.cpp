/*
 * Checks that resolving appDirectoriesProvider creates the support folder on disk, and that a
 * folder which cannot be created ends in an error. Each test overrides platformFoldersProvider
 * with paths under its own temporary root, so the outcome does not depend on the user's real
 * folders.
 */
#include "../../../platform/state/state_test_support.h"
#include "core/directories/app_directories.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(AppDirectoriesTest, CreatesTheMissingSupportFolderAndSharesItAsWorkingDir) {
    const auto root = testsupport::makeTempDir();
    // Neither a nor a/b exists yet, so the missing parents must be created as well.
    const auto support = root.filePath(QStringLiteral("a/b/support"));
    platform::ProviderContainer container({platform::overrideWithValue(
        platformFoldersProvider, PlatformFolders{support, root.path(), root.filePath(QStringLiteral("lib"))})});

    const auto directories = statetest::probe(container.future(appDirectoriesProvider));

    ASSERT_TRUE(directories->value.has_value());
    EXPECT_EQ(directories->value->baseDir, support);
    EXPECT_EQ(directories->value->workingDir, support);
    EXPECT_EQ(directories->value->tempDir, root.path());
    EXPECT_TRUE(QDir(support).exists());
}

TEST(AppDirectoriesTest, FailsWhenTheSupportFolderCannotBeCreated) {
    const auto root = testsupport::makeTempDir();
    const auto blocker = root.filePath(QStringLiteral("file"));
    // A regular file stands where the parent folder should be, so creating file/support below it
    // fails.
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    platform::ProviderContainer container({platform::overrideWithValue(
        platformFoldersProvider, PlatformFolders{blocker + QStringLiteral("/support"), root.path(), root.path()})});

    const auto directories = statetest::probe(container.future(appDirectoriesProvider));

    EXPECT_TRUE(directories->done);
    EXPECT_TRUE(directories->exception);
}

} // namespace
