#include "../../core/db/db_test_support.h"
#include "features/profile/data/profile_data_mapper.h"
#include "features/profile/data/profile_path_resolver.h"

#include <QDir>

using namespace dbtest;

namespace {

const QDateTime someTime(QDate(2025, 6, 1), QTime(10, 0), Qt::UTC);

ProfileEntry remoteRow() {
    ProfileEntry row;
    row.id = QStringLiteral("r");
    row.type = ProfileType::remote;
    row.name = QStringLiteral("Remote");
    row.url = QStringLiteral("https://x/sub");
    row.lastUpdate = someTime;
    row.updateInterval = std::chrono::hours(6);
    row.upload = 1;
    row.download = 2;
    row.total = 10;
    row.expire = someTime.addDays(30);
    row.webPageUrl = QStringLiteral("https://x");
    row.populatedHeaders = QByteArray(R"({"profile-title":"X","keep-top":3})");
    row.userOverride = QByteArray(R"({"version":3,"name":"Mine"})");
    return row;
}

} // namespace

TEST(ProfileMapperTest, ARemoteRowBecomesARemoteProfile) {
    const auto profile = ProfileEntryMapper::toEntity(remoteRow());
    const auto* remote = profile.remote();
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->url, "https://x/sub");
    EXPECT_EQ(remote->options, ProfileOptions{std::chrono::hours(6)});
    EXPECT_EQ(remote->subInfo, (SubscriptionInfo{1, 2, 10, someTime.addDays(30)}));
    EXPECT_EQ(remote->populatedHeaders->dump(), R"({"profile-title":"X","keep-top":3})");
    ASSERT_TRUE(remote->userOverride);
    EXPECT_EQ(remote->userOverride->name, "Mine");
}

// The saved texts arrive as the column's UTF-8 bytes; text beyond ASCII reads back whole.
TEST(ProfileMapperTest, SavedTextsBeyondAsciiReadBackWhole) {
    auto row = remoteRow();
    const QString name = QStringLiteral(u"Ünïcode ✓ پروفایل");
    row.populatedHeaders = QStringLiteral(u"{\"profile-title\":\"%1\"}").arg(name).toUtf8();
    row.userOverride = QStringLiteral(u"{\"version\":3,\"name\":\"%1\"}").arg(name).toUtf8();
    const auto profile = ProfileEntryMapper::toEntity(row);
    EXPECT_EQ(QString::fromStdString(profile.populatedHeaders()->value("profile-title", std::string())), name);
    ASSERT_TRUE(profile.userOverride());
    EXPECT_EQ(profile.userOverride()->name, name);
}

TEST(ProfileMapperTest, MissingPiecesOfARowLeaveOnlyTheirFields) {
    struct Case {
        const char* name;
        std::function<void(ProfileEntry&)> change;
        std::function<void(const RemoteProfileEntity&)> check;
        bool warns;
    };
    const std::vector<Case> cases{
        {"expire NULL", [](auto& r) { r.expire.reset(); }, [](const auto& p) { EXPECT_FALSE(p.subInfo); }, false},
        {"url NULL", [](auto& r) { r.url.reset(); }, [](const auto& p) { EXPECT_EQ(p.url, ""); }, false},
        {"headers array", [](auto& r) { r.populatedHeaders = QByteArray("[1]"); },
         [](const auto& p) { EXPECT_FALSE(p.populatedHeaders); }, false},
        {"headers number", [](auto& r) { r.populatedHeaders = QByteArray("4"); },
         [](const auto& p) { EXPECT_FALSE(p.populatedHeaders); }, false},
        {"headers null", [](auto& r) { r.populatedHeaders = QByteArray("null"); },
         [](const auto& p) { EXPECT_FALSE(p.populatedHeaders); }, false},
        {"headers not JSON", [](auto& r) { r.populatedHeaders = QByteArray("{oops"); },
         [](const auto& p) { EXPECT_FALSE(p.populatedHeaders); }, true},
        {"override not readable", [](auto& r) { r.userOverride = QByteArray(R"({"version":2.0})"); },
         [](const auto& p) {
             EXPECT_FALSE(p.userOverride);
             EXPECT_TRUE(p.populatedHeaders);
         },
         true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto row = remoteRow();
        testCase.change(row);
        LogCapture log;
        const auto profile = ProfileEntryMapper::toEntity(row);
        ASSERT_TRUE(profile.remote());
        testCase.check(*profile.remote());
        EXPECT_EQ(log.lines.size(), testCase.warns ? 1 : 0) << log.lines.join(u'\n').toStdString();
        if (testCase.warns) {
            EXPECT_TRUE(log.lines.front().startsWith(QStringLiteral("infra.ProfileEntryMapper: a profile's saved")));
        }
    }
}

// Mapping a row reads neither JSON text: copies and comparisons of equal texts leave them unread, the first use reads
// each once (an unreadable one warns then, not when listed), and every copy shares what was read.
TEST(ProfileMapperTest, SavedHeadersAndChoicesAreReadOnFirstUse) {
    auto row = remoteRow();
    row.userOverride = QByteArray(R"({"version":2.0})");
    LogCapture log;
    const auto profile = ProfileEntryMapper::toEntity(row);
    const ProfileEntity copy = profile; // NOLINT(performance-unnecessary-copy-initialization)
    const auto again = ProfileEntryMapper::toEntity(row);
    EXPECT_TRUE(copy.sharesWith(profile));
    EXPECT_FALSE(again.sharesWith(profile));
    EXPECT_EQ(again, profile);
    const RemoteProfileEntity* remote = profile.remote();
    EXPECT_TRUE(remote->populatedHeaders.unread());
    EXPECT_TRUE(remote->userOverride.unread());
    EXPECT_TRUE(log.lines.isEmpty());

    EXPECT_EQ(copy.populatedHeaders()->value("keep-top", 0), 3);
    EXPECT_FALSE(remote->populatedHeaders.unread());
    EXPECT_TRUE(remote->userOverride.unread());
    EXPECT_FALSE(copy.userOverride());
    EXPECT_FALSE(profile.userOverride());
    EXPECT_EQ(log.lines.size(), 1) << log.lines.join(u'\n').toStdString();
    EXPECT_TRUE(again.remote()->userOverride.unread());
}

TEST(ProfileMapperTest, ALocalRowIgnoresTheRemoteColumnsAndItsUpdateLeavesThem) {
    auto row = remoteRow();
    row.type = ProfileType::local;
    const auto profile = ProfileEntryMapper::toEntity(row);
    ASSERT_TRUE(profile.local());
    EXPECT_EQ(profile.toString().left(24), "ProfileEntity.local(id: ");

    const auto update = ProfileEntityMapper::toUpdateEntry(profile);
    EXPECT_FALSE(update.url);
    EXPECT_FALSE(update.upload);
    EXPECT_FALSE(update.expire);
    EXPECT_FALSE(update.active);
    EXPECT_FALSE(update.pinned);
    EXPECT_FALSE(update.id);
    EXPECT_FALSE(update.type);
    EXPECT_TRUE(update.name && update.lastUpdate && update.populatedHeaders && update.userOverride);
}

TEST(ProfileMapperTest, WriteValuesOfARemoteProfile) {
    auto row = remoteRow();
    row.active = true;
    row.pinned = true;
    const auto profile = ProfileEntryMapper::toEntity(row);

    const auto insert = ProfileEntityMapper::toInsertEntry(profile);
    EXPECT_EQ(insert.type, ProfileType::remote);
    EXPECT_EQ(insert.active, true);
    EXPECT_EQ(insert.pinned, true);
    EXPECT_EQ(insert.url, std::optional<QString>(QStringLiteral("https://x/sub")));

    // An update never touches active, pinned, id, type or url, and writes NULL for what the profile lacks.
    const auto bare = profile.copyWith(
        {.subInfo = std::optional<SubscriptionInfo>(), .webPageUrl = std::optional<QString>(),
         .populatedHeaders = std::optional<PopulatedHeaders>(), .userOverride = std::optional<UserOverride>()});
    const auto update = ProfileEntityMapper::toUpdateEntry(bare);
    EXPECT_FALSE(update.active || update.pinned || update.id || update.type || update.url);
    ASSERT_TRUE(update.expire && update.webPageUrl && update.userOverride && update.populatedHeaders);
    EXPECT_FALSE(*update.expire);
    EXPECT_FALSE(*update.webPageUrl);
    EXPECT_FALSE(*update.userOverride);
    EXPECT_EQ(*update.populatedHeaders, std::optional<QString>(QStringLiteral("null")));
}

TEST(ProfileModelTest, CopyKeepsIdentityFields) {
    const auto profile = ProfileEntryMapper::toEntity(remoteRow());
    const auto renamed = profile.copyWith({.name = QStringLiteral("New")});
    EXPECT_EQ(renamed.name(), "New");
    EXPECT_EQ(renamed.id(), profile.id());
    EXPECT_EQ(renamed.remote()->url, profile.remote()->url);
    EXPECT_NE(renamed, profile);
    EXPECT_EQ(profile.copyWith({}), profile);
    EXPECT_EQ(profile.copyWith({}).hash(), profile.hash());
}

TEST(ProfileModelTest, SubscriptionUsage) {
    const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    struct Case {
        std::int64_t up, down, total;
        double ratio;
    };
    for (const auto& [up, down, total, ratio] :
         std::vector<Case>{{0, 0, 0, 1.0}, {60, 60, 100, 1.0}, {0, 0, 100, 0.0}, {10, 15, 100, 0.25}}) {
        EXPECT_DOUBLE_EQ((SubscriptionInfo{up, down, total, now}.ratio()), ratio);
    }
    const SubscriptionInfo endsNow{0, 0, 1, now};
    EXPECT_TRUE(endsNow.isExpired(now));
    EXPECT_EQ(endsNow.remaining(now).count(), 0);
    EXPECT_FALSE(endsNow.isExpired(now.addSecs(-1)));
    EXPECT_EQ(SubscriptionInfo{}.toString().left(17), "SubscriptionInfo(");
}

TEST(ProfilePathResolverTest, FilesLieDirectlyInConfigs) {
    QTemporaryDir working;
    const ProfilePathResolver resolver(working.path());
    const QString configs = QDir(working.path()).filePath(QStringLiteral("configs"));
    EXPECT_EQ(resolver.directory(), configs);
    EXPECT_EQ(resolver.file(QStringLiteral("abc")), configs + QStringLiteral("/abc.json"));
    EXPECT_EQ(resolver.tempFile(QStringLiteral("abc")), configs + QStringLiteral("/abc.tmp.json"));
    EXPECT_FALSE(QDir(configs).exists());
}
