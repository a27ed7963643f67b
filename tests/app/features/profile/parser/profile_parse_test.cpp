#include "parser_test_support.h"

#include "features/profile/data/profile_data_mapper.h"
#include "features/profile/data/profile_parser_provider.h"
#include "singbox/model/proxy_type.h"

namespace {

using namespace parsertest;
using json = nlohmann::ordered_json;

class ProfileParseTest : public ParserTest {
protected:
    RemoteProfileEntity remote(QString url, json headers = json::object(), std::optional<UserOverride> user = {}) const {
        RemoteProfileEntity profile;
        profile.id = QStringLiteral("r1");
        profile.active = true;
        profile.url = std::move(url);
        profile.lastUpdate = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        profile.populatedHeaders = std::move(headers);
        profile.userOverride = std::move(user);
        return profile;
    }

    LocalProfileEntity local(QString name, json headers = json::object(), std::optional<UserOverride> user = {}) const {
        LocalProfileEntity profile;
        profile.id = QStringLiteral("l1");
        profile.name = std::move(name);
        profile.populatedHeaders = std::move(headers);
        profile.userOverride = std::move(user);
        return profile;
    }

    ProfileEntity parsed(const ProfileEntity& profile) {
        const auto result = parser->parse(profile, path());
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().toString().toStdString());
        return result.value_or(profile);
    }
};

UserOverride named(QString name) {
    UserOverride user;
    user.name = std::move(name);
    return user;
}

TEST_F(ProfileParseTest, RemoteNameChain) {
    struct Case {
        const char* label;
        std::optional<UserOverride> user;
        json headers;
        const char* url;
        const char* expected;
    };
    const QString base = QStringLiteral("https://h.example/path/");
    const std::vector<Case> cases{
        {"override first", named(QStringLiteral("Mine")), json{{"profile-title", "T"}}, "https://h.example/a", "Mine"},
        {"blank override", named(QStringLiteral("  ")), json{{"profile-title", " T "}}, "https://h.example/a", "T"},
        {"base64 title", std::nullopt, json{{"profile-title", "base64:TXkgVlBO"}}, "https://h.example/a", "My VPN"},
        {"broken base64 title",
         std::nullopt,
         json{{"profile-title", "base64:***"}, {"content-disposition", "attachment; filename=\"d.txt\""}},
         "https://h.example/a",
         "d.txt"},
        {"title sent twice", std::nullopt, json{{"profile-title", json::array({"a", "b"})}}, "https://h.example/a#F", "F"},
        {"disposition", std::nullopt, json{{"content-disposition", "attachment; filename*=UTF-8''My%20VPN.yaml"}},
         "https://h.example/a", "My VPN.yaml"},
        {"fragment stays encoded", std::nullopt, json::object(), "https://h.example/a#My%20VPN", "My%20VPN"},
        {"extension and query go", std::nullopt, json::object(), "https://h.example/path/sub.yaml?token=1", "sub"},
        // The query (often an access token) never becomes a name.
        {"other last piece without its query", std::nullopt, json::object(), "https://h.example/path/sub?token=X",
         "sub"},
        {"query holding a slash", std::nullopt, json::object(), "https://h.example/list?next=/a/b", "list"},
        {"host with a query only", std::nullopt, json::object(), "https://h.example?token=X", "h.example"},
        {"ends in slash", std::nullopt, json::object(), "https://h.example/path/", "Remote Profile"},
        {"user info never named", std::nullopt, json::object(), "https://user:pw@h.example", "h.example"},
        // Bidi formatting from a server or a link never reaches the name: "exe.png" stays "gnp.exe".
        {"title with a right-to-left override", std::nullopt, json{{"profile-title", "Official \xE2\x80\xAEgnp.exe"}},
         "https://h.example/a", "Official gnp.exe"},
        {"base64 title with an isolate", std::nullopt, json{{"profile-title", "base64:QeKBp0I="}}, "https://h.example/a",
         "AB"},
        {"override of bidi controls only", named(QStringLiteral("\u202E\u200F")), json{{"profile-title", "T"}},
         "https://h.example/a", "T"},
        {"override with a control and a mark", named(QStringLiteral("Wo\u200Frk\n")), json::object(),
         "https://h.example/a", "Work"},
        {"disposition with a mark", std::nullopt,
         json{{"content-disposition", "attachment; filename*=UTF-8''x%E2%80%8Fy.txt"}}, "https://h.example/a",
         "xy.txt"},
    };
    for (const Case& c : cases) {
        const auto profile = parsed(remote(QString::fromUtf8(c.url), c.headers, c.user));
        EXPECT_EQ(profile.name(), QString::fromUtf8(c.expected)) << c.label;
    }
}

TEST_F(ProfileParseTest, LocalNameChainAndProtocol) {
    struct Case {
        const char* label;
        const char* stored;
        json headers;
        const char* content;
        QString expected;
    };
    const std::vector<Case> cases{
        {"stored name", "Stored", json::object(), "[Interface]", QStringLiteral("Stored")},
        {"title over stored", "Stored", json{{"profile-title", "Title"}}, "", QStringLiteral("Title")},
        {"wireguard", "", json::object(), "[Interface]\nPrivateKey = x", QStringLiteral("WireGuard")},
        {"openvpn", "", json::object(), "client\n  remote 1.2.3.4 1194\n<ca>\nx\n</ca>", QStringLiteral("OpenVPN")},
        {"vmess ignores its fragment", "", json::object(), "vmess://abc#Name", QStringLiteral("VMess")},
        {"display text up to the arrow", "", json::object(), "vless://x@h:1#My%20Node%20-%3E%20x",
         QStringLiteral("My Node")},
        {"shadowsocks fallback", "", json::object(), "junk line\nss://abc@h:1", QStringLiteral("Shadowsocks")},
        {"hysteria2 short scheme", "", json::object(), "hy2://p@h:1", QStringLiteral("Hysteria2")},
        {"known proxy type", "", json::object(), "socks://h:1", proxyTypeLabel(ProxyType::socks)},
        {"unknown scheme capitalised", "", json::object(), "foo+bar://x", QStringLiteral("Foo")},
        {"fragment that is no UTF-8 falls back", "", json::object(), "trojan://p@h:1#%E2%9C", QStringLiteral("Trojan")},
        {"nothing known", "", json::object(), "plain text\nmore", QStringLiteral("Unknown")},
        // Real share links whose Base64 "host" QUrl refuses ("=" padding, "+"); RFC 3986 allows both.
        {"vmess with padding and plus", "", json::object(),
         "vmess://eyJ2IjoiMiIsInBzIjoiTm9kZSA+MCIsImFkZCI6ImguZXhhbXBsZSIsInBvcnQiOiI0NDMifQ==",
         QStringLiteral("VMess")},
        {"legacy ss with padding", "", json::object(), "ss://YWVzLTI1Ni1nY206cGFzc0AxLjIuMy40OjgzODg=#Tokyo%201",
         QStringLiteral("Tokyo 1")},
        {"ss without a name", "", json::object(), "ss://YWVzLTI1Ni1nY206cGFzc0AxLjIuMy40OjgzODg=",
         QStringLiteral("Shadowsocks")},
        {"tuic with an underscore host", "", json::object(), "tuic://uuid:pass@node_1.example:443?alpn=h3#Osaka",
         QStringLiteral("Osaka")},
        {"tuic plus in the password", "", json::object(), "tuic://uuid:a+b=@[2001:db8::1]:443",
         QStringLiteral("TUIC")},
        {"CRLF content", "", json::object(), "trojan://p@h:1#Crlf\r\nvless://x", QStringLiteral("Crlf")},
        // Escapes are decoded before the name is checked.
        {"a NUL escape in the fragment", "", json::object(), "vless://x@h:1#Work%00Sub", QStringLiteral("WorkSub")},
        {"an escape sequence in the fragment", "", json::object(), "vless://x@h:1#%1B%5B31mRed%0A",
         QStringLiteral("[31mRed")},
        {"a fragment of a right-to-left override only", "", json::object(), "trojan://p@h:1#%E2%80%AE",
         QStringLiteral("Trojan")},
        {"a stored name of a bidi control only", "\xE2\x80\xAE", json::object(), "[Interface]",
         QStringLiteral("WireGuard")},
    };
    for (const Case& c : cases) {
        writeFile(path(), QByteArray(c.content));
        const auto profile = parsed(local(QString::fromUtf8(c.stored), c.headers));
        EXPECT_EQ(profile.name(), c.expected) << c.label;
        EXPECT_EQ(profile.lastUpdate(), clock.now()) << c.label;
    }
}

TEST_F(ProfileParseTest, UpdateIntervals) {
    struct Case {
        const char* label;
        std::optional<UserOverride> user;
        std::optional<const char*> header;
        std::optional<int> hours;
    };
    UserOverride every48;
    every48.updateInterval = 48;
    UserOverride off;
    off.isAutoUpdateDisable = true;
    off.updateInterval = 48;
    UserOverride zero;
    zero.updateInterval = 0;
    const std::vector<Case> cases{
        {"header", std::nullopt, "12", 12},
        {"header trimmed", std::nullopt, " 5 ", 5},
        {"header capped", std::nullopt, "100000", 8760},
        {"header zero", std::nullopt, "0", std::nullopt},
        {"header negative", std::nullopt, "-3", std::nullopt},
        {"header not a number", std::nullopt, "12h", std::nullopt},
        {"header too large to read", std::nullopt, "99999999999999999999999", std::nullopt},
        {"no header", std::nullopt, std::nullopt, std::nullopt},
        {"user wins", every48, "12", 48},
        {"user without header", every48, std::nullopt, 48},
        {"auto update off", off, "12", std::nullopt},
        {"user zero falls to header", zero, "6", 6},
    };
    for (const Case& c : cases) {
        json headers = json::object();
        if (c.header)
            headers["profile-update-interval"] = *c.header;
        const auto profile = parsed(remote(QStringLiteral("https://h.example/s"), headers, c.user));
        const auto& options = profile.remote()->options;
        ASSERT_EQ(options.has_value(), c.hours.has_value()) << c.label;
        if (options) {
            EXPECT_EQ(options->updateInterval, std::chrono::hours(*c.hours)) << c.label;
        }
    }
}

TEST_F(ProfileParseTest, UsageAndLinksReplaceStoredValues) {
    auto stored = remote(QStringLiteral("https://h.example/s"),
                         json{{"profile-web-page-url", "not a url"}, {"support-url", "https://help.example/x"}});
    stored.subInfo = SubscriptionInfo{1, 2, 3, QDateTime::fromSecsSinceEpoch(4)};
    stored.webPageUrl = QStringLiteral("https://old.example");
    const auto profile = parsed(stored);
    EXPECT_EQ(profile.remote()->subInfo, std::nullopt);
    EXPECT_EQ(profile.remote()->webPageUrl, std::nullopt);
    EXPECT_EQ(profile.remote()->supportUrl, QStringLiteral("https://help.example/x"));
    EXPECT_EQ(profile.id(), stored.id);
    EXPECT_TRUE(profile.active());
    // A link with a bidi control could show another address than the one it opens.
    const auto bidi = parsed(remote(QStringLiteral("https://h.example/s"),
                                    json{{"support-url", "https://help.example/\xE2\x80\xAEgnp.exe"}}));
    EXPECT_EQ(bidi.remote()->supportUrl, std::nullopt);
}

TEST_F(ProfileParseTest, AnUnparsableRemoteUrlIsUnexpected) {
    const auto result = parser->parse(remote(QStringLiteral("http://[broken")), path());
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is<ProfileUnexpectedFailure>());
}

TEST_F(ProfileParseTest, AddRemoteThroughTheCore) {
    core.answer(coreReply(200, "#profile-update-interval: 24\nvless://a#A",
                          {{"Subscription-Userinfo", "upload=1; download=2; total=10; expire=1700000000"},
                           {"Profile-Title", "base64:TXkgVlBO"}}));
    const auto result = finish(parser->addRemote(QStringLiteral("https://h.example/sub"), QStringLiteral("id1"), path()));
    ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
    const ProfileEntriesCompanion& row = *result;
    EXPECT_EQ(row.id, QStringLiteral("id1"));
    EXPECT_EQ(row.type, ProfileType::remote);
    EXPECT_EQ(row.active, true);
    EXPECT_EQ(row.name, QStringLiteral("My VPN"));
    EXPECT_EQ(row.url, std::optional(QStringLiteral("https://h.example/sub")));
    EXPECT_EQ(row.updateInterval, std::optional<std::chrono::microseconds>(std::chrono::hours(24)));
    EXPECT_EQ(row.upload, std::optional<std::int64_t>(1));
    EXPECT_EQ(row.total, std::optional<std::int64_t>(10));
    const auto headers = decodeProfileHeaders(row.populatedHeaders->value().toUtf8());
    ASSERT_TRUE(headers);
    EXPECT_TRUE(headers->contains("subscription-userinfo"));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ProfileParseTest, UpdateRemoteClearsUsageTheSubscriptionDropped) {
    core.answer(coreReply(200, "vless://a"));
    auto stored = remote(server.url(QStringLiteral("/s")), json{{"subscription-userinfo", "upload=1; download=2; total=3; expire=4"}});
    stored.subInfo = SubscriptionInfo{1, 2, 3, QDateTime::fromSecsSinceEpoch(4)};
    stored.name = QStringLiteral("Old");
    const auto result = finish(parser->updateRemote(stored, path()));
    ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
    // Written as NULL, not left out.
    EXPECT_EQ(result->upload, Value<std::optional<std::int64_t>>(std::optional<std::int64_t>()));
    EXPECT_EQ(result->expire, Value<std::optional<QDateTime>>(std::optional<QDateTime>()));
    EXPECT_EQ(result->active, std::nullopt);
    EXPECT_EQ(result->populatedHeaders, Value<std::optional<QString>>(QStringLiteral("{}")));
}

TEST_F(ProfileParseTest, ADownloadThatIsNotUtf8IsAnInvalidConfiguration) {
    core.answer(coreReply(200, std::string("vless://a\xff\xfe\x80", 12)));
    const auto result = finish(parser->addRemote(QStringLiteral("https://h.example/sub"), QStringLiteral("id1"), path()));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is<ProfileInvalidConfigFailure>()) << result.error().toString().toStdString();
}

TEST_F(ProfileParseTest, ACoreFetchThatThrowsAtOnceFallsBackToHttp) {
    parser = std::make_shared<ProfileParser>(
        client, [](QString, QString, HttpCancelToken) -> QCoro::Task<kcore::FetchUrlResponse> {
            throw std::runtime_error("no core service");
        },
        clock);
    server.setHandler([](const testsupport::FakeHttpRequest&) { return answer(200, "trojan://p@h:1#T"); });
    const auto result = finish(parser->addRemote(server.url(QStringLiteral("/t.txt")), QStringLiteral("id"), path()));
    ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
    EXPECT_EQ(result->name, QStringLiteral("t"));
}

TEST_F(ProfileParseTest, WithoutTheCoreServiceTheClientDownloads) {
    parser = std::make_shared<ProfileParser>(client, coreServiceFetch({}), clock);
    server.setHandler([](const testsupport::FakeHttpRequest&) { return answer(200, "ss://a@h:1"); });
    const auto result = finish(parser->addRemote(server.url(QStringLiteral("/s")), QStringLiteral("id"), path()));
    ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ProfileParseTest, AddLocalAndOfflineUpdate) {
    writeFile(path(), "#profile-title: Pasted\nvless://a");
    const auto added = finish(parser->addLocal(QStringLiteral("#profile-title: Pasted\nvless://a"), QStringLiteral("l"),
                                               path(), named(QStringLiteral("Own"))));
    ASSERT_TRUE(added.has_value()) << added.error().toString().toStdString();
    EXPECT_EQ(added->name, QStringLiteral("Own"));
    EXPECT_EQ(added->type, ProfileType::local);
    EXPECT_EQ(added->url, std::nullopt);

    writeFile(path(), "[Interface]");
    const auto offline = parser->offlineUpdate(ProfileEntity(local(QString())), path());
    ASSERT_TRUE(offline.has_value());
    EXPECT_EQ(offline->name, QStringLiteral("WireGuard"));

    writeFile(path(), QByteArray("\xc3\x28", 2));
    const auto broken = parser->offlineUpdate(ProfileEntity(local(QString())), path());
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(broken.error().is<ProfileInvalidConfigFailure>());

    const auto missing = parser->offlineUpdate(ProfileEntity(local(QString())), dir.filePath(QStringLiteral("none")));
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().is<ProfileUnexpectedFailure>());
}

} // namespace
