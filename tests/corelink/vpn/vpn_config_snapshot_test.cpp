// The configuration snapshot for a core that cannot read our files: which values are inlined, how resources are
// named, the 32 MiB limit and the re-encoding in the original key order.
#include "korvanecore/core_interface/vpn_config_snapshot.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <string_view>
#include <sys/stat.h>

namespace {

using Resources = std::vector<std::pair<QString, QByteArray>>;

// Writes small configurations and resource files into a temporary folder, runs
// snapshotVpnConfigurationNow on them and compares the rewritten JSON and the collected bytes
// exactly. The table covers which values are inlined and how they are renamed; the separate tests
// cover the size limit, unreadable or malformed input, special files and vpnResourceName by
// itself. Failures are expected as VpnSnapshotError whatever the cause, so a caller can rely on
// that one type.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// `config` may contain $ABS, which the test replaces with the temporary folder. `resources` lists
// names without the "resources/" prefix that the rewritten JSON puts before them, in the order the
// values are met.
struct SnapshotCase {
    const char* name;
    const char* config;
    const char* expected;
    Resources resources;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SnapshotCase. Failures then show the case's name, not the raw bytes of the struct.
void PrintTo(const SnapshotCase& c, std::ostream* out) {
    *out << c.name;
}

class VpnConfigSnapshotTest : public ::testing::TestWithParam<SnapshotCase> {
protected:
    // Made anew for each case, so files from one case can't satisfy another.
    QTemporaryDir dir = testsupport::makeTempDir();
    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }

    // The two ca.pem files share a name but not their bytes, so a mix-up shows in the contents.
    // "other" lies outside the working directory and is reached only through absolute paths.
    void SetUp() override {
        write(path("work/certs/ca.pem"), "CA");
        write(path("work/rules/ads.srs"), "ADS");
        write(path("work/geo/geoip.db"), "GEOIP");
        write(path("other/My Cert.pem"), "MINE");
        write(path("other/ca.pem"), "OTHER CA");
    }
};

TEST_P(VpnConfigSnapshotTest, InlinesOnlyTheLocalFilesTheCoreWouldOpen) {
    const auto& c = GetParam();
    // Placed beside "work", not in it: "certs/ca.pem" exists only below the working directory, so
    // resolving it against the configuration's own folder would fail.
    const QString config = path("config.json");
    write(config, QByteArray(c.config).replace("$ABS", dir.path().toUtf8()));
    const VpnConfigSnapshot snapshot = snapshotVpnConfigurationNow(config, path("work"));
    EXPECT_EQ(snapshot.configContent, QString::fromUtf8(c.expected));
    // Compares order, names and bytes together, so a right name with the wrong file's contents
    // fails too.
    EXPECT_EQ(snapshot.resources, c.resources);
}

// Certificate and key paths are inlined wherever they stand, but a plain "path" only beside
// "type":"local" or below geoip or geosite. The index runs through the whole document from 0, and
// a file named twice is stored twice, as geoip.db becomes 0-geoip.db and 1-geoip.db. Numbers keep
// their spelling, so 2.0 doesn't turn into 2. GoogleTest allows no spaces or punctuation in the
// case names.
INSTANTIATE_TEST_SUITE_P(
    Snapshots, VpnConfigSnapshotTest,
    ::testing::Values(
        SnapshotCase{"NoLocalFileIsReEncodedCompactlyInKeyOrder",
                     R"({ "z": 1, "a": [ 2.0, "x" ], "m": { "b": null, "a": true } })",
                     R"({"z":1,"a":[2.0,"x"],"m":{"b":null,"a":true}})", {}},
        SnapshotCase{"CertificateKeysAlwaysRelativeToTheWorkingDirectory",
                     R"({"tls":{"certificate_path":"certs/ca.pem","server_name":"s"}})",
                     R"({"tls":{"certificate_path":"resources/0-ca.pem","server_name":"s"}})", {{"0-ca.pem", "CA"}}},
        SnapshotCase{"AbsolutePathAndNameSanitised", R"({"tls":{"key_path":"$ABS/other/My Cert.pem"}})",
                     R"({"tls":{"key_path":"resources/0-My_Cert.pem"}})", {{"0-My_Cert.pem", "MINE"}}},
        SnapshotCase{"PathOfALocalRuleSet",
                     R"({"route":{"rule_set":[{"type":"local","tag":"ads","path":"rules/ads.srs"},)"
                     R"({"type":"remote","tag":"r","path":"rules/ads.srs"}]}})",
                     R"({"route":{"rule_set":[{"type":"local","tag":"ads","path":"resources/0-ads.srs"},)"
                     R"({"type":"remote","tag":"r","path":"rules/ads.srs"}]}})",
                     {{"0-ads.srs", "ADS"}}},
        SnapshotCase{"PathUnderGeoipOrGeositeWithoutType",
                     R"({"route":{"geoip":{"path":"geo/geoip.db"},"geosite":[{"path":"geo/geoip.db"}]}})",
                     R"({"route":{"geoip":{"path":"resources/0-geoip.db"},"geosite":[{"path":"resources/1-geoip.db"}]}})",
                     {{"0-geoip.db", "GEOIP"}, {"1-geoip.db", "GEOIP"}}},
        SnapshotCase{"EmptyPathAndListOfPathsAreLeft",
                     R"({"tls":{"certificate_path":""},"x":{"type":"local","path":["rules/ads.srs"]}})",
                     R"({"tls":{"certificate_path":""},"x":{"type":"local","path":["rules/ads.srs"]}})", {}},
        SnapshotCase{"SameFileNameTwiceGivesTwoResourcesInTheOrderMet",
                     R"({"a":{"client_certificate_path":"certs/ca.pem"},"b":{"private_key_path":"$ABS/other/ca.pem"}})",
                     R"({"a":{"client_certificate_path":"resources/0-ca.pem"},)"
                     R"("b":{"private_key_path":"resources/1-ca.pem"}})",
                     {{"0-ca.pem", "CA"}, {"1-ca.pem", "OTHER CA"}}}),
    [](const ::testing::TestParamInfo<SnapshotCase>& test) { return std::string(test.param.name); });

TEST(VpnConfigSnapshotLimitTest, AcceptsExactly32MiBAndRefusesOneByteMore) {
    const auto dir = testsupport::makeTempDir();
    const QString root = dir.path();
    // Two files of 16 MiB each, so the limit is met by the sum and not by a single file.
    const qint64 half = kVpnSnapshotLimitBytes / 2;
    write(root + "/a.bin", QByteArray(half, 'a'));
    write(root + "/b.bin", QByteArray(half, 'b'));
    write(root + "/c.bin", QByteArray(1, 'c'));
    write(root + "/fits.json", R"({"a":{"key_path":"a.bin"},"b":{"key_path":"b.bin"}})");
    // The third file adds one byte, making 33554433 against a limit of 33554432.
    write(root + "/over.json", R"({"a":{"key_path":"a.bin"},"b":{"key_path":"b.bin"},"c":{"key_path":"c.bin"}})");

    const auto fits = snapshotVpnConfigurationNow(root + "/fits.json", root);
    ASSERT_EQ(fits.resources.size(), 2u);
    // The total is exactly the limit although fits.json has a length of its own, so the
    // configuration's text isn't added to it.
    EXPECT_EQ(fits.resources[0].second.size() + fits.resources[1].second.size(), kVpnSnapshotLimitBytes);

    try {
        snapshotVpnConfigurationNow(root + "/over.json", root);
        FAIL() << "one byte over the limit was accepted";
    } catch (const VpnSnapshotError& error) {
        EXPECT_STREQ(error.what(),
                     "Local VPN resources exceed the 32 MB snapshot limit. Use remote rule sets for large files.");
    }
}

TEST(VpnConfigSnapshotLimitTest, UnreadableFilesAndBrokenDocumentsFail) {
    const auto dir = testsupport::makeTempDir();
    const QString root = dir.path();
    write(root + "/missing.json", R"({"tls":{"certificate_path":"nowhere.pem"}})");
    write(root + "/broken.json", R"({"tls":)");
    // Balanced and valid JSON, refused only for its 1000 levels of nesting.
    write(root + "/deep.json", QByteArray(1000, '[') + QByteArray(1000, ']'));
    // absent.json is never written, which covers a configuration that can't be opened.
    for (const char* name : {"/missing.json", "/broken.json", "/deep.json", "/absent.json"})
        EXPECT_THROW(snapshotVpnConfigurationNow(root + name, root), VpnSnapshotError) << name;
}

// A device reports size 0 and never ends; a pipe would block the read. Only regular files are read, and never past
// the limit.
TEST(VpnConfigSnapshotLimitTest, DevicesAndPipesAreRefusedWithTheSnapshotsOwnError) {
    const auto dir = testsupport::makeTempDir();
    const QString root = dir.path();
    // No process opens the other end, so an ordinary blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);
    // A link whose target is the device: the check has to judge what the link leads to, not the
    // link.
    QFile::link(QStringLiteral("/dev/zero"), root + "/zero-link");
    write(root + "/resource-device.json", R"({"tls":{"certificate_path":"/dev/zero"}})");
    write(root + "/resource-link.json", R"({"tls":{"certificate_path":"zero-link"}})");
    write(root + "/resource-pipe.json", R"({"tls":{"certificate_path":"pipe"}})");
    // The first three are given as the configuration itself; the last three are regular JSON files
    // that name such a file as a resource, so both reads are covered.
    const QString configs[] = {QStringLiteral("/dev/zero"), root + "/zero-link", root + "/pipe",
                               root + "/resource-device.json", root + "/resource-link.json",
                               root + "/resource-pipe.json"};
    for (const QString& config : configs) {
        try {
            snapshotVpnConfigurationNow(config, root);
            // Unlike FAIL, this doesn't return, so the remaining paths are still tried.
            ADD_FAILURE() << "read " << config.toStdString();
        } catch (const VpnSnapshotError& error) {
            // Only the ending is compared, which leaves the start of the message free.
            EXPECT_TRUE(std::string_view(error.what()).ends_with("not a regular file")) << error.what();
        }
    }
}

TEST(VpnResourceNameTest, KeepsOnlySafeCharactersOfTheLastComponent) {
    EXPECT_EQ(vpnResourceName(1, "dir/My Cert.pem"), "1-My_Cert.pem");
    EXPECT_EQ(vpnResourceName(12, "/a/b/rule-set_v2.srs"), "12-rule-set_v2.srs");
    // The emoji takes two UTF-16 units but gives one underscore, so replacement goes by whole
    // characters: é and the emoji make two.
    EXPECT_EQ(vpnResourceName(0, QStringLiteral(u"geo/gé😀.db")), "0-g__.db");
    // Only "x;rm -rf" is left after the last slash, so ".." never reaches the name; the semicolon
    // and the space become underscores and the hyphen stays.
    EXPECT_EQ(vpnResourceName(3, "../x;rm -rf"), "3-x_rm_-rf");
}

} // namespace
