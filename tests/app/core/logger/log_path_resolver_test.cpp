/*
 * Checks that the log path resolver puts app.log directly in the support folder, with the folders
 * provider overridden so that the paths lie under a temporary directory.
 */
#include "../../../platform/state/state_test_support.h"
#include "core/logger/log_path_resolver_provider.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(LogPathResolverTest, AppLogInTheWorkingDirectory) {
    const auto root = testsupport::makeTempDir();
    const QString support = root.filePath(QStringLiteral("support"));
    platform::ProviderContainer container({platform::overrideWithValue(
        platformFoldersProvider, PlatformFolders{support, root.path(), root.filePath(QStringLiteral("lib"))})});

    const auto resolver = statetest::probe(container.future(logPathResolverProvider));

    // The result is read right after the probe, so the future must already hold its value.
    ASSERT_TRUE(resolver->value.has_value());
    EXPECT_EQ(resolver->value->appFile(), support + QStringLiteral("/app.log"));
}

} // namespace
