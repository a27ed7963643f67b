/*
 * Seeds key-value stores with preferences as earlier program states left them, runs
 * PreferencesMigration over them and compares what the store holds afterwards. The number under
 * "preferences_version" decides where the run starts: a store without it goes through the steps
 * from the first, and one at 5 or above is left alone. The table-driven suites check the migrated
 * values, the number of writes and the recovery after a refused change, while the single tests
 * cover passwords, unreadable values, the file store and the log. Most of them go through
 * migrate(), which waits for the coroutine to end, so the store is settled before it is looked at.
 */
#include "../../../platform/state/state_test_support.h"
#include "core/preferences/json_file_key_value_store.h"
#include "core/preferences/preferences_migration.h"
#include "core/preferences/preferences_migration_steps.h"
#include "preferences_test_support.h"
#include "stored_text.h"
#include "temp_dir.h"
#include "wait.h"

#include <gtest/gtest.h>

namespace {

using testsupport::storedText;

using Values = QMap<QString, StoredValue>;

// Runs the migration to its end; answers whether it failed.
bool migrate(const std::shared_ptr<KeyValueStore>& store) {
    // The store is passed as a parameter and not captured: a coroutine copies its parameters into
    // its own frame, whereas captures stay in the lambda object, a temporary that is gone once
    // this statement ends.
    const auto probe = statetest::probe([](std::shared_ptr<KeyValueStore> s) -> QCoro::Task<bool> {
        co_await PreferencesMigration(s).migrate();
        co_return true;
    }(store));
    EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; })); // a file store writes on its own thread
    return probe->exception != nullptr;
}

// One row of the value table: a store's content before the migration and the content expected
// after it.
struct MigrationCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and consist of
    // letters and digits.
    const char* name;
    Values before;
    Values after; // the whole store afterwards, the generated password aside
};

class PreferencesMigrationTest : public ::testing::TestWithParam<MigrationCase> {};

// Compares the whole map and not single keys, so an old key left behind after a rename fails the
// case just as a wrong value does.
TEST_P(PreferencesMigrationTest, BringsTheStoreToItsCurrentForm) {
    auto store = std::make_shared<MemoryKeyValueStore>(GetParam().before);
    ASSERT_FALSE(migrate(store));
    auto values = store->values();
    // The generated password is random text that a row cannot predict, so it is dropped unless the
    // row expects the key. A row that lists it, as the one with "kept" does, still has its value
    // compared.
    if (!GetParam().after.contains("lan_sharing_password") && values.contains("lan_sharing_password"))
        values.remove("lan_sharing_password");
    EXPECT_EQ(values, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesMigrationTest,
    ::testing::Values(
        MigrationCase{"LatestIsUntouched",
                      {{"preferences_version", qint64{5}}, {"service-mode", storedText("tun")}},
                      {{"preferences_version", qint64{5}}, {"service-mode", storedText("tun")}}},
        MigrationCase{"NewerIsUntouched",
                      {{"preferences_version", qint64{7}}, {"use-xray-core-when-possible", true}},
                      {{"preferences_version", qint64{7}}, {"use-xray-core-when-possible", true}}},
        MigrationCase{"FromThreeRunsFourAndFive",
                      {{"preferences_version", qint64{3}},
                       {"service-mode", storedText("tun")},
                       {"lan_sharing_password", storedText("kept")},
                       {"use-xray-core-when-possible", true}},
                      {{"preferences_version", qint64{5}},
                       {"service-mode", storedText("tun")},
                       {"lan_sharing_password", storedText("kept")}}},
        MigrationCase{"ServiceModeTun",
                      {{"service-mode", storedText("tun")}},
                      {{"preferences_version", qint64{5}}, {"service-mode", storedText("vpn")}}},
        MigrationCase{"ServiceModeUnknown",
                      {{"service-mode", storedText("bogus")}},
                      {{"preferences_version", qint64{5}}, {"service-mode", storedText("system-proxy")}}},
        MigrationCase{"Ipv6Modes",
                      {{"ipv6-mode", storedText("enable")}},
                      {{"preferences_version", qint64{5}}, {"ipv6-mode", storedText("prefer_ipv4")}}},
        MigrationCase{"DomainStrategyRenamedAndMapped",
                      {{"remote-domain-dns-strategy", storedText("prefer_ipv6")},
                       {"direct-domain-dns-strategy", storedText("ipv4Only")}},
                      {{"preferences_version", qint64{5}},
                       {"remote-dns-domain-strategy", storedText("")},
                       {"direct-dns-domain-strategy", storedText("ipv4_only")}}},
        MigrationCase{
            "PortRenamedAndObsoleteRemoved",
            {{"localDns-port", qint64{6450}}, {"enable-tun", true}, {"cron_profiles_update", storedText("x")}},
            {{"preferences_version", qint64{5}}, {"direct-port", qint64{6450}}}},
        MigrationCase{
            "PerAppOffRemoved", {{"per_app_proxy_mode", storedText("off")}}, {{"preferences_version", qint64{5}}}},
        MigrationCase{"PerAppModeEnables",
                      {{"per_app_proxy_mode", storedText("include")}},
                      {{"preferences_version", qint64{5}},
                       {"per_app_proxy_mode", storedText("include")},
                       {"per_app_proxy_enabled", true}}},
        MigrationCase{"WarpScan",
                      {{"unblocker-warp-clean-ip", storedText("  Auto6 ")}},
                      {{"preferences_version", qint64{5}}, {"unblocker-warp-endpoint", storedText("scan")}}},
        MigrationCase{"WarpCustom",
                      {{"unblocker-warp-clean-ip", storedText(" 1.2.3.4 ")}},
                      {{"preferences_version", qint64{5}},
                       {"unblocker-warp-clean-ip", storedText(" 1.2.3.4 ")},
                       {"unblocker-warp-endpoint", storedText("custom")}}},
        MigrationCase{
            "WarpEndpointAlreadySet",
            {{"unblocker-warp-clean-ip", storedText("auto")}, {"unblocker-warp-endpoint", storedText("custom")}},
            {{"preferences_version", qint64{5}},
             {"unblocker-warp-clean-ip", storedText("auto")},
             {"unblocker-warp-endpoint", storedText("custom")}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// An empty store passes through every step, yet the steps must not create keys for settings that
// were never stored: only the password and the version may appear.
TEST(PreferencesMigrationRunTest, FirstStartMakesOnlyAPassword) {
    auto store = std::make_shared<MemoryKeyValueStore>();
    ASSERT_FALSE(migrate(store));
    EXPECT_EQ(store->keys(), (QStringList{"lan_sharing_password", "preferences_version"}));
    // Only the length can be checked, as the text differs from run to run.
    EXPECT_EQ(store->getAs<QString>("lan_sharing_password")->size(), 9);
    EXPECT_EQ(store->get("preferences_version"), StoredValue(qint64{5}));
}

// One row of the write-count table: the content to start from and how often the store may persist
// while it is migrated.
struct WriteCountCase {
    const char* name;
    Values before;
    int writes;
    // Compared with the answer of migrate(), so a row that leaves it out expects the run to
    // succeed.
    bool fails = false;
};

class PreferencesMigrationWritesTest : public ::testing::TestWithParam<WriteCountCase> {};

// Each write of the file store is a synced file; the steps' changes reach the store together.
TEST_P(PreferencesMigrationWritesTest, TheStepsReachTheStoreInOneWrite) {
    auto store = std::make_shared<preftest::CountingStore>(GetParam().before);
    EXPECT_EQ(migrate(store), GetParam().fails);
    // Counts calls of persist(), not changed keys: a rename, a removal, the password and the
    // version together still have to come to 1.
    EXPECT_EQ(store->writes, GetParam().writes);
}

// A first start stores two keys in 1 write. A store already at version 5 expects 0, so an ordinary
// start does not even write the same version again.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesMigrationWritesTest,
    ::testing::Values(WriteCountCase{"FirstStart", {}, 1},
                      WriteCountCase{"RenamesAndRemovals",
                                     {{"localDns-port", qint64{6450}},
                                      {"enable-tun", true},
                                      {"unblocker-warp-clean-ip", storedText("auto")}},
                                     1},
                      WriteCountCase{"Latest", {{"preferences_version", qint64{5}}}, 0},
                      // Step 2 cannot read the mode: it is left out in the same one write.
                      WriteCountCase{"ALeftOutKey", {{"per_app_proxy_mode", qint64{1}}}, 1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Repeats the first start on the store that writes to disk, to show that what it holds in memory
// and what a later start loads are the same.
TEST(PreferencesMigrationRunTest, AFirstStartOnTheFileStoreKeepsEveryValue) {
    // Declared before the stores so that it is destroyed after them: QTemporaryDir deletes its
    // folder in its destructor.
    const QTemporaryDir dir = testsupport::makeTempDir();
    const QString path = dir.filePath(QStringLiteral("config/preferences.json"));
    auto store = JsonFileKeyValueStore::open(path);
    ASSERT_FALSE(migrate(store));
    // A second store on the same path has nothing from the first one's memory, so equal values
    // must have come through the file.
    const auto reopened = JsonFileKeyValueStore::open(path);
    EXPECT_EQ(reopened->values(), store->values());
    EXPECT_EQ(reopened->keys(), (QStringList{"lan_sharing_password", "preferences_version"}));
}

// An empty text counts as no password. The store starts at version 3, so it is a step after the
// third that has to replace it, and a password with content is kept by that same step.
TEST(PreferencesMigrationRunTest, EmptyPasswordIsReplaced) {
    auto store = std::make_shared<MemoryKeyValueStore>(
        Values{{"preferences_version", qint64{3}}, {"lan_sharing_password", storedText("")}});
    ASSERT_FALSE(migrate(store));
    EXPECT_FALSE(store->getAs<QString>("lan_sharing_password")->isEmpty());
}

// Step 2 reads the mode as text: the mode is left out, and the steps before and after it still run.
TEST(PreferencesMigrationRunTest, AValueAStepCannotReadIsLeftOutAndTheRestMigrated) {
    auto store = std::make_shared<MemoryKeyValueStore>(Values{{"per_app_proxy_mode", qint64{1}},
                                                              {"service-mode", storedText("tun")},
                                                              {"lan_sharing_password", storedText("kept")}});
    // Calls the migration directly instead of through migrate(), because the test needs its
    // result, the list of keys that were left out, and not just whether it threw.
    const auto probe = statetest::probe(PreferencesMigration(store).migrate());
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    ASSERT_FALSE(probe->exception);
    EXPECT_EQ(probe->value->keys, QStringList{QStringLiteral("per_app_proxy_mode")});
    // The password is seeded as "kept", so nothing is generated and the whole map can be compared
    // without dropping a key.
    EXPECT_EQ(store->values(), (Values{{"preferences_version", qint64{5}},
                                       {"service-mode", storedText("vpn")},
                                       {"lan_sharing_password", storedText("kept")}}));
}

// A version stored as text fails the run even though "2" could be read as a number. An unreadable
// setting is merely left out, but without a usable version there is no telling which steps have
// already run.
TEST(PreferencesMigrationRunTest, AVersionOfAnotherKindFails) {
    auto store = std::make_shared<MemoryKeyValueStore>(Values{{"preferences_version", storedText("2")}});
    EXPECT_TRUE(migrate(store));
}

// A negative version is an error and is not treated like an absent one, which would start from the
// first step.
TEST(PreferencesMigrationRunTest, NegativeVersionFails) {
    auto store = std::make_shared<MemoryKeyValueStore>(Values{{"preferences_version", qint64{-1}}});
    EXPECT_TRUE(migrate(store));
}

// One row of the interruption table: the changes to refuse in the first run and the content
// expected once a second run has gone through.
struct InterruptedCase {
    const char* name;
    Values before;
    // Keys whose new value is refused; the removal of the same key would still be accepted.
    QStringList refusedSets;
    QStringList refusedRemovals;
    Values afterResume;
    // Empty means that no version was stored at all. The row with 2 has its refusal in the third
    // step, when the work of the first two is already in the store.
    std::optional<qint64> versionAfterFailure = std::nullopt; // the steps before the failing one
};

class PreferencesMigrationInterruptedTest : public ::testing::TestWithParam<InterruptedCase> {};

// A refused change fails the step before the version moves on; the value survives, and the next start, whose
// writes succeed, finishes the step.
TEST_P(PreferencesMigrationInterruptedTest, RefusedChangeFailsTheStepAndTheNextRunFinishesIt) {
    const auto& param = GetParam();
    auto store = std::make_shared<preftest::RefusingStore>(param.before);
    store->refusedSets = param.refusedSets;
    store->refusedRemovals = param.refusedRemovals;
    EXPECT_TRUE(migrate(store));
    // An absent key gives an empty optional, so one comparison covers both the rows that expect no
    // version and the row that expects 2.
    const auto version = store->getAs<qint64>("preferences_version");
    EXPECT_EQ(version, param.versionAfterFailure);
    // Each original key must still hold its original value after the failure. Keys the failed run
    // may have added are not checked here; the comparison after the second run covers them.
    for (auto it = param.before.constBegin(); it != param.before.constEnd(); ++it)
        EXPECT_EQ(store->get(it.key()), it.value()) << it.key().toStdString();

    // The same store goes on with its refusals lifted, which stands for the next start of the
    // program on whatever the first run left.
    store->refusedSets.clear();
    store->refusedRemovals.clear();
    ASSERT_FALSE(migrate(store));
    auto values = store->values();
    // No row seeds a password, so the one present here is always generated and can be dropped
    // unconditionally.
    values.remove("lan_sharing_password");
    EXPECT_EQ(values, param.afterResume);
}

// The rows break a step at different points: at the new key of a rename, at the removal of the old
// key, at a rewrite in place and at the version itself. With the removal of
// "direct-domain-dns-strategy" refused, for example, the old key keeps "ipv6Only" after the first
// run, and the second ends with just "direct-dns-domain-strategy" at "ipv6_only".
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesMigrationInterruptedTest,
    ::testing::Values(
        InterruptedCase{
            "RenamedKeyRefused",
            {{"remote-domain-dns-strategy", storedText("preferIpv6")}},
            {"remote-dns-domain-strategy"},
            {},
            {{"preferences_version", qint64{5}}, {"remote-dns-domain-strategy", storedText("prefer_ipv6")}}},
        InterruptedCase{"OldKeyRemovalRefused",
                        {{"direct-domain-dns-strategy", storedText("ipv6Only")}},
                        {},
                        {"direct-domain-dns-strategy"},
                        {{"preferences_version", qint64{5}}, {"direct-dns-domain-strategy", storedText("ipv6_only")}}},
        InterruptedCase{"PortRenameRefused",
                        {{"localDns-port", qint64{6450}}},
                        {"direct-port"},
                        {},
                        {{"preferences_version", qint64{5}}, {"direct-port", qint64{6450}}}},
        InterruptedCase{"ModeRewriteRefused",
                        {{"service-mode", storedText("tun")}},
                        {"service-mode"},
                        {},
                        {{"preferences_version", qint64{5}}, {"service-mode", storedText("vpn")}}},
        InterruptedCase{"WarpCleanAddressRemovalRefused",
                        {{"unblocker-warp-clean-ip", storedText("auto")}},
                        {},
                        {"unblocker-warp-clean-ip"},
                        {{"preferences_version", qint64{5}}, {"unblocker-warp-endpoint", storedText("scan")}},
                        2},
        InterruptedCase{"VersionRefused",
                        {{"service-mode", storedText("vpn")}},
                        {"preferences_version"},
                        {},
                        {{"preferences_version", qint64{5}}, {"service-mode", storedText("vpn")}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Guards the quiet path: a start with nothing to migrate must log one line and no messages about
// single steps.
TEST(PreferencesMigrationRunTest, LatestLogsOnlyThatItIsLatest) {
    std::vector<QString> lines;
    // The listener writes into lines by reference; lines is declared first and therefore outlives
    // the subscription. It sits at the root and hears other loggers too, hence the filter on the
    // name's prefix.
    const auto subscription = processLogRoot().listen([&](const LogRecord& record) {
        if (record.loggerName.startsWith(QStringLiteral("infra.Preferences")))
            lines.push_back(record.message);
    });
    auto store = std::make_shared<MemoryKeyValueStore>(Values{{"preferences_version", qint64{5}}});
    ASSERT_FALSE(migrate(store));
    EXPECT_EQ(lines, std::vector<QString>{QStringLiteral("already using the latest version (v5)")});
}

} // namespace
