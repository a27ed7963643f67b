/*
 * Checks the text forms of the app identity, how the release channel is chosen, and how providers
 * assemble the identity. The entity tests work on a fixed sample, the release tests feed a table
 * of cases to readRelease, and the provider tests resolve values through a container whose inputs
 * are overridden or deliberately left out.
 */
#include "../../../platform/state/state_test_support.h"
#include "core/app_info/app_info_provider.h"

#include <gtest/gtest.h>

namespace {

AppInfoEntity sample(Environment environment) {
    return {QStringLiteral("Quillmarsh"), QStringLiteral("2.5.7"), QStringLiteral("42"), Release::appStore,
            QStringLiteral("linux"),      QStringLiteral("12"),    environment};
}

TEST(AppInfoEntityTest, PresentVersionShowsTheEnvironmentOutsideProd) {
    EXPECT_EQ(sample(Environment::prod).presentVersion(), QStringLiteral("2.5.7"));
    EXPECT_EQ(sample(Environment::dev).presentVersion(), QStringLiteral("2.5.7 dev"));
}

TEST(AppInfoEntityTest, TextForms) {
    const auto info = sample(Environment::dev);
    // The leading product token is not the sample's name; of the sample's fields, only the version
    // and operating system show up here.
    EXPECT_EQ(info.userAgent(), QStringLiteral("KorvaneNext/2.5.7 (linux) like ClashMeta v2ray sing-box"));
    EXPECT_EQ(info.format(), QStringLiteral("Quillmarsh v2.5.7 (42) [dev]\nappStore release\nlinux [12]"));
    EXPECT_EQ(info.toString(),
              QStringLiteral("AppInfoEntity(name: Quillmarsh, version: 2.5.7, buildNumber: 42, release: "
                             "Release.appStore, operatingSystem: linux, operatingSystemVersion: 12, environment: "
                             "Environment.dev)"));
    EXPECT_EQ(info, sample(Environment::dev));
    EXPECT_NE(info, sample(Environment::prod));
}

struct ReleaseCase {
    const char* flavour;
    bool sandboxed;
    Release expected;
};

class ReleaseReadTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseReadTest, FlavourThenSandboxThenGeneral) {
    // Starts empty rather than from the process environment, so a sandbox variable set on the host
    // cannot change the result.
    QProcessEnvironment environment;
    if (GetParam().sandboxed)
        environment.insert(QStringLiteral("APP_SANDBOX_CONTAINER_ID"), QStringLiteral("x"));
    EXPECT_EQ(readRelease(QString::fromLatin1(GetParam().flavour), environment), GetParam().expected);
}

// A known flavour wins even inside the sandbox: google-play with the variable set gives
// googlePlay. Flavours are matched by their hyphenated spelling, so googlePlay is not recognised
// and, without the sandbox variable, falls back to general.
INSTANTIATE_TEST_SUITE_P(Cases, ReleaseReadTest,
                         ::testing::Values(ReleaseCase{"", false, Release::general},
                                           ReleaseCase{"", true, Release::appStore},
                                           ReleaseCase{"google-play", true, Release::googlePlay},
                                           ReleaseCase{"microsoft-store", false, Release::microsoftStore},
                                           ReleaseCase{"googlePlay", false, Release::general}));

TEST(AppInfoProviderTest, EnvironmentMustBeOverridden) {
    platform::ProviderContainer container;
    try {
        container.read(environmentProvider);
        // Reached only when the read did not throw, which would mean a missing override goes
        // unnoticed.
        FAIL() << "read without override";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "override environmentProvider");
    }
}

TEST(AppInfoProviderTest, BuildsTheIdentityFromPackageAndEnvironment) {
    platform::ProviderContainer container({
        platform::overrideWithValue(environmentProvider, Environment::dev),
        platform::overrideWithValue(packageInfoProvider,
                                    PackageInfo{QStringLiteral("Q"), QStringLiteral("1.2.3"), QStringLiteral("9")}),
    });
    const auto info = statetest::probe(container.future(appInfoProvider));
    ASSERT_TRUE(info->value.has_value());
    EXPECT_EQ(info->value->version, QStringLiteral("1.2.3"));
    EXPECT_EQ(info->value->buildNumber, QStringLiteral("9"));
    // No override supplies this value, so the test expects to run on Linux.
    EXPECT_EQ(info->value->operatingSystem, QStringLiteral("linux"));
    EXPECT_EQ(info->value->environment, Environment::dev);
}

} // namespace
