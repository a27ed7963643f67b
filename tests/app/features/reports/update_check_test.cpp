#include "features/app_update/data/github_release_parser.h"
#include "features/app_update/model/semantic_version.h"
#include "features/app_update/notifier/app_update_notifier.h"
#include "core/preferences/preferences.h"
#include "core/utils/json_reading_async.h"
#include "held_thread_pool.h"
#include "task_probe.h"
#include "update_fixture.h"
#include "wait.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using namespace reports_test;
using Json = nlohmann::ordered_json;
using testsupport::FakeHttpResponse;

Json release(const std::string& tag, bool prerelease = false, const std::string& body = "") {
    return Json{{"tag_name", tag},
                {"draft", false},
                {"prerelease", prerelease},
                {"html_url", "https://example.invalid/releases/" + tag},
                {"published_at", "2026-12-01T10:00:00Z"},
                {"body", body},
                {"assets", Json::array()}};
}

FakeHttpResponse jsonAnswer(const Json& body) {
    return {200, {{"content-type", "application/json"}}, QByteArray::fromStdString(body.dump())};
}

TEST(ReleaseParser, readsTagsAsTheTableSays) {
    struct Case {
        std::string tag;
        bool markedPre;
        bool parsed;
        QString version;
        bool preRelease;
        QString build;
        Environment flavor;
    };
    const Case cases[] = {
        {"v1.2.3", false, true, u"1.2.3"_s, false, u""_s, Environment::prod},
        {"1.2.3-beta.1", false, true, u"1.2.3"_s, true, u""_s, Environment::prod},
        {"1.2.3+45", false, true, u"1.2.3"_s, false, u"45"_s, Environment::prod},
        {"1.2.3+45", true, true, u"1.2.3"_s, true, u"45"_s, Environment::prod},
        {"v2.0.0-dev", false, true, u"2.0.0"_s, true, u""_s, Environment::dev},
        {" v3.0.1 ", false, true, u"3.0.1"_s, false, u""_s, Environment::prod},
        {"1.2", false, false, {}, false, {}, Environment::prod},
        {"release-1.2.3", false, false, {}, false, {}, Environment::prod},
        {"V1.2.3", false, false, {}, false, {}, Environment::prod},
        {"", false, false, {}, false, {}, Environment::prod},
    };
    for (const auto& c : cases) {
        const auto parsed = GithubReleaseParser::parse(release(c.tag, c.markedPre));
        ASSERT_EQ(parsed.has_value(), c.parsed) << c.tag;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->version, c.version) << c.tag;
        EXPECT_EQ(parsed->preRelease, c.preRelease) << c.tag;
        EXPECT_EQ(parsed->buildNumber, c.build) << c.tag;
        EXPECT_EQ(parsed->flavor, c.flavor) << c.tag;
    }
    // A dev build shows its flavour.
    EXPECT_EQ(GithubReleaseParser::parse(release("v2.0.0-dev"))->presentVersion(), u"2.0.0 dev"_s);
    // Drafts are skipped; a release without page or date fails the whole feed.
    Json draft = release("v9.0.0");
    draft["draft"] = true;
    EXPECT_FALSE(GithubReleaseParser::parse(draft));
    Json noPage = release("v9.0.0");
    noPage.erase("html_url");
    EXPECT_THROW(GithubReleaseParser::parse(noPage), ReleaseFeedError);
    Json badDate = release("v9.0.0");
    badDate["published_at"] = "yesterday";
    EXPECT_THROW(GithubReleaseParser::parse(badDate), ReleaseFeedError);
}

TEST(ReleaseParser, assetsKeepOnlyWhatIsUsable) {
    Json r = release("v1.0.0");
    r["assets"] = Json::array({Json{{"name", "a.deb"}, {"browser_download_url", "https://x/a.deb"}, {"size", 12.9},
                                    {"digest", "sha256:00"}},
                               Json{{"name", "b"}, {"browser_download_url", "https://x/b"}, {"digest", 7}},
                               Json{{"name", 3}, {"browser_download_url", "https://x/c"}}, Json("not an object")});
    const auto parsed = GithubReleaseParser::parse(r);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->assets.size(), 2);
    EXPECT_EQ(parsed->assets[0], (ReleaseAsset{u"a.deb"_s, u"https://x/a.deb"_s, 12, u"sha256:00"_s}));
    EXPECT_EQ(parsed->assets[1], (ReleaseAsset{u"b"_s, u"https://x/b"_s, 0, std::nullopt}));
    EXPECT_EQ(parsed->asset(u"b"_s), &parsed->assets[1]);
    EXPECT_EQ(parsed->asset(u"B"_s), nullptr);
}

TEST(ReleaseParser, changelogSectionIsCutOut) {
    const QString body = u"Intro\r\n<!-- hidden\n## Changes -->\n## What's new\n- one\n- two <b>bold</b>\n- three\n"
                         u"### Downloads\n- file\n"_s;
    EXPECT_EQ(GithubReleaseParser::changelog(body), u"- one\n- two <b>bold</b>\n- three"_s);
    struct Case {
        QString body;
        std::optional<QString> changelog;
    };
    const Case cases[] = {
        {u"no heading at all"_s, std::nullopt},
        {u"# Changelog:\n\n"_s, std::nullopt},
        {u"## Highlights\nA\n### Details\nB\n## Other\nC"_s, u"A\n### Details\nB"_s},
        {u"### changes ###\nA\n---\nB"_s, u"A"_s},
        {u"## تغییرات\nA\n<table><tr></tr></table>"_s, u"A"_s},
        {u"#Changelog\nA"_s, u"A"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GithubReleaseParser::changelog(c.body), c.changelog) << c.body.toStdString();

    // A long run of blanks (spaces, tabs, bare CRs) inside a heading line, before something that ends it as no
    // heading: read in one pass, with the same answer as a short run.
    for (const QString& blank : {u" "_s, u"\t"_s, u"\r"_s}) {
        const QString run = blank.repeated(20000);
        EXPECT_EQ(GithubReleaseParser::changelog(u"# changes"_s + run + u"x\n- item"_s), std::nullopt);
        EXPECT_EQ(GithubReleaseParser::changelog(u"# changes"_s + run + u":"_s + run + u"##"_s + run + u"\n- item"_s),
                  u"- item"_s);
    }

    // 5000 characters: cut at a line end at or before 4000, then a blank line and "…".
    QString lines;
    while (lines.size() < 5000)
        lines += QString(99, u'x') + u'\n';
    const auto cut = GithubReleaseParser::changelog(u"## Changelog\n"_s + lines);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->endsWith(u"x\n\n…"_s));
    EXPECT_EQ(cut->size(), 3999 + 3);
}

// A long release list with its notes is read on the thread pool: while the pool is held the GUI thread's event loop
// turns and no release is chosen; let go, the newest arrives. A short list is read where it is awaited.
TEST(ReleaseFeedReading, aLongListIsReadOffTheGuiThread) {
    Json list = Json::array();
    for (int i = 0; i < 400; ++i)
        list.push_back(release("v1." + std::to_string(i) + ".0", false, "# Changes\n" + std::string(1000, 'n')));
    const QByteArray bytes = QByteArray::fromStdString(list.dump());
    ASSERT_GT(bytes.size(), largeJsonDocument);
    const qsizetype cap = 4 * 1024 * 1024;
    {
        testsupport::HeldThreadPool pool;
        ASSERT_TRUE(pool.held());
        const auto probe = testsupport::probe(release_feed::read(bytes, false, cap));
        testsupport::HeldThreadPool::turnEventLoop();
        EXPECT_FALSE(probe->done);
        pool.letGo();
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }, 30000));
        ASSERT_FALSE(probe->exception);
        ASSERT_TRUE(probe->value->newest);
        EXPECT_EQ(probe->value->newest->version, u"1.399.0"_s);
    }
    testsupport::HeldThreadPool pool;
    const auto small =
        testsupport::probe(release_feed::read(QByteArray::fromStdString(Json::array({list[7]}).dump()), false, cap));
    ASSERT_TRUE(small->done) << "a short answer needs no pool";
    EXPECT_EQ(small->value->newest->version, u"1.7.0"_s);
    const auto notAList = testsupport::probe(release_feed::read("{}", false, cap));
    EXPECT_TRUE(notAList->done && notAList->exception);
}

TEST(SemanticVersion, ordersAsReleasesDo) {
    const auto v = [](const char* text) { return *SemanticVersion::parse(QString::fromLatin1(text)); };
    EXPECT_LT(v("1.2.3"), v("1.2.10"));
    EXPECT_LT(v("1.2.3-beta.2"), v("1.2.3-beta.10"));
    EXPECT_LT(v("1.2.3-beta"), v("1.2.3"));
    EXPECT_LT(v("1.2.3-1"), v("1.2.3-alpha"));
    EXPECT_EQ(v("1.2.3+7"), v("1.2.3+8"));
    EXPECT_FALSE(SemanticVersion::parse(u"1.2"_s));
    EXPECT_FALSE(SemanticVersion::parse(u"01.2.3"_s));
    EXPECT_FALSE(SemanticVersion::parse(u"99999999999.0.0"_s));
}

class UpdateCheck : public ::testing::Test {
protected:
    AppUpdateState check() {
        auto probe = testsupport::probe(world.container->notifier(appUpdateNotifierProvider).check());
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        return probe->value.value_or(AppUpdateState{});
    }
    void TearDown() override {
        channel = Release::general;
        ownVersion = u"1.4.0"_s;
    }
    UpdateWorld world;
};

TEST_F(UpdateCheck, betaChoosesAmongPreReleases) {
    world.server.setHandler([](const testsupport::FakeHttpRequest&) {
        return jsonAnswer(Json::array({release("v2.0.0-dev"), release("v1.9.0"), release("v1.8.0")}));
    });
    auto state = check();
    ASSERT_TRUE(std::holds_alternative<app_update_state::Available>(state)) << toString(state).toStdString();
    EXPECT_EQ(std::get<app_update_state::Available>(state).versionInfo.version, u"1.9.0"_s);

    auto beta = testsupport::probe(world.container->notifier(Preferences::betaUpdates).update(true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return beta->done; }));
    state = check();
    ASSERT_TRUE(std::holds_alternative<app_update_state::Available>(state));
    EXPECT_EQ(std::get<app_update_state::Available>(state).versionInfo.presentVersion(), u"2.0.0 dev"_s);
}

TEST_F(UpdateCheck, outcomesOfTheFeed) {
    struct Case {
        const char* what;
        FakeHttpResponse answer;
        int kind; // index of the expected state
    };
    Json noPage = release("v9.0.0");
    noPage.erase("html_url");
    const Case cases[] = {
        {"newer", jsonAnswer(Json::array({release("v1.5.0")})), 4},
        {"same", jsonAnswer(Json::array({release("v1.4.0")})), 6},
        {"older", jsonAnswer(Json::array({release("1.3.9")})), 6},
        {"drafts only", jsonAnswer(Json::array({Json{{"draft", true}, {"tag_name", "v9.0.0"}}})), 3},
        {"no version tags", jsonAnswer(Json::array({release("nightly")})), 3},
        {"not a list", jsonAnswer(Json{{"message", "rate limited"}}), 3},
        {"an element that is no object", jsonAnswer(Json::array({release("v1.5.0"), 3})), 3},
        {"a release without page", jsonAnswer(Json::array({release("v1.5.0"), noPage})), 3},
        {"status 404", {404, {}, "oops"}, 3},
        {"empty body", {200, {}, ""}, 3},
        {"a feed of 10 MB", {200, {}, {}, qint64(10) * 1024 * 1024}, 3},
        {"not JSON", {200, {}, "<html>"}, 3},
    };
    for (const auto& c : cases) {
        world.server.setHandler([&](const testsupport::FakeHttpRequest&) { return c.answer; });
        const auto state = check();
        EXPECT_EQ(int(state.index()), c.kind) << c.what << ": " << toString(state).toStdString();
    }
}

TEST_F(UpdateCheck, anIgnoredVersionIsNotOfferedAgain) {
    world.server.setHandler(
        [](const testsupport::FakeHttpRequest&) { return jsonAnswer(Json::array({release("v1.5.0")})); });
    auto state = check();
    ASSERT_TRUE(std::holds_alternative<app_update_state::Available>(state));
    auto ignoring = testsupport::probe(world.container->notifier(appUpdateNotifierProvider)
                                           .ignoreRelease(std::get<app_update_state::Available>(state).versionInfo));
    ASSERT_TRUE(testsupport::waitUntil([&] { return ignoring->done; }));
    EXPECT_EQ(world.store->getAs<QString>(u"ignored_release_version"_s), u"1.5.0"_s);
    EXPECT_TRUE(std::holds_alternative<app_update_state::Ignored>(check()));
    auto onStart = testsupport::probe(world.container->notifier(appUpdateNotifierProvider).checkOnStart());
    ASSERT_TRUE(testsupport::waitUntil([&] { return onStart->done; }));
    ASSERT_TRUE(onStart->value.has_value());
    EXPECT_FALSE(onStart->value->has_value());
}

TEST_F(UpdateCheck, theStartCheckFetchesOnceADay) {
    world.server.setHandler([](const testsupport::FakeHttpRequest&) { return FakeHttpResponse{404, {}, "gone"}; });
    const auto startCheck = [&] {
        auto probe = testsupport::probe(world.container->notifier(appUpdateNotifierProvider).checkOnStart());
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        return probe->value.value_or(std::nullopt);
    };
    // A failed fetch waits a day too: the time is stored before the fetch.
    EXPECT_FALSE(startCheck());
    EXPECT_EQ(world.server.requestCount(), 1);
    world.clock.advance(std::chrono::hours(23));
    world.server.setHandler(
        [](const testsupport::FakeHttpRequest&) { return jsonAnswer(Json::array({release("v1.5.0")})); });
    EXPECT_FALSE(startCheck());
    EXPECT_EQ(world.server.requestCount(), 1);
    world.clock.advance(std::chrono::hours(1));
    const auto offered = startCheck();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->version, u"1.5.0"_s);
    EXPECT_EQ(world.server.requestCount(), 2);
}

TEST_F(UpdateCheck, storeChannelsNeverFetch) {
    channel = Release::appStore;
    const auto state = check();
    EXPECT_TRUE(std::holds_alternative<app_update_state::Disabled>(state));
    EXPECT_EQ(world.server.requestCount(), 0);
}

TEST_F(UpdateCheck, anOwnVersionThatDoesNotParseIsAnError) {
    ownVersion = u"dev-build"_s;
    world.server.setHandler(
        [](const testsupport::FakeHttpRequest&) { return jsonAnswer(Json::array({release("v1.5.0")})); });
    EXPECT_TRUE(std::holds_alternative<app_update_state::Error>(check()));
}

} // namespace
