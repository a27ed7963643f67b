/*
 * Runs link opening and file sharing against in-memory fakes, so that no browser or share dialog
 * is needed. A test fills a fake's lists or result, awaits the coroutine to its end, and then
 * reads the returned bool together with what the fake recorded. Where the bool can't tell two
 * failures apart, the captured log does.
 */
#include "../db/db_test_support.h"
#include "core/utils/uri_utils.h"

#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

using namespace Qt::StringLiterals;
using dbtest::await;

namespace {

// Opens what it is told to; records each launch with its mode.
class FakeLauncher final : public platform::UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl url) override {
        // This is a coroutine, so the exception is kept in the task and comes out where the caller
        // awaits it.
        if (throwing.contains(url.toString()))
            throw std::runtime_error("launcher broke");
        co_return launchable.contains(url.toString());
    }
    QCoro::Task<bool> launch(QUrl url, platform::LaunchMode mode) override {
        // Recorded before the answer is worked out, so a refused launch is counted too.
        launched.push_back({url.toString(), mode});
        co_return opens.contains(url.toString());
    }

    // Kept apart from opens so that a link can be reported as launchable and still fail to open.
    // Entries are compared as the text of QUrl::toString().
    QStringList launchable;
    QStringList opens;
    QStringList throwing;
    std::vector<std::pair<QString, platform::LaunchMode>> launched;
};

class FakeSheet final : public platform::ShareSheet {
public:
    QCoro::Task<platform::ShareResult> shareFiles(std::vector<platform::ShareFile> files,
                                                  std::optional<QRectF> origin) override {
        shared = files;
        anchoredAt = origin;
        co_return result;
    }
    std::optional<QSizeF> mainViewSize() const override { return viewSize; }

    platform::ShareResult result;
    // Left empty, it means that there is no main view to take an origin from.
    std::optional<QSizeF> viewSize;
    std::vector<platform::ShareFile> shared;
    std::optional<QRectF> anchoredAt;
};

const QUrl app(u"tg://resolve?domain=example"_s);
const QUrl web(u"https://t.me/example"_s);

TEST(UriUtils, AnAppNobodyTakesGoesStraightToTheWeb) {
    auto launcher = std::make_shared<FakeLauncher>();
    launcher->launchable = {web.toString()};
    launcher->opens = {web.toString()};
    dbtest::LogCapture log;
    EXPECT_TRUE(await(UriUtils::tryLaunchAppOrWeb(launcher, app, web)));
    ASSERT_EQ(launcher->launched.size(), 1u);
    EXPECT_EQ(launcher->launched[0].first, web.toString());
    EXPECT_EQ(launcher->launched[0].second, platform::LaunchMode::externalApplication);
    EXPECT_FALSE(log.contains(u"tg://"_s));
    EXPECT_TRUE(log.contains(u"infra.UriUtils: launching [https://t.me/example]"_s));
}

TEST(UriUtils, AnAppThatOpensIsLaunchedOutsideTheBrowser) {
    auto launcher = std::make_shared<FakeLauncher>();
    launcher->launchable = {app.toString()};
    launcher->opens = {app.toString()};
    EXPECT_TRUE(await(UriUtils::tryLaunchAppOrWeb(launcher, app, web)));
    ASSERT_EQ(launcher->launched.size(), 1u);
    EXPECT_EQ(launcher->launched[0].second, platform::LaunchMode::externalNonBrowserApplication);
}

TEST(UriUtils, AWebLinkThatCannotOpenAfterTheFallbackIsFalse) {
    auto launcher = std::make_shared<FakeLauncher>();
    launcher->throwing = {app.toString()};
    dbtest::LogCapture log;
    EXPECT_FALSE(await(UriUtils::tryLaunchAppOrWeb(launcher, app, web)));
    EXPECT_TRUE(log.contains(u"no app for [tg://resolve?domain=example], opening [https://t.me/example]"_s));
    EXPECT_TRUE(log.contains(u"can't launch [https://t.me/example]"_s));
}

TEST(UriUtils, LaunchFailuresAreAnswersNotErrors) {
    auto launcher = std::make_shared<FakeLauncher>();
    // The link is launchable but missing from opens, so launch answers false and the log says that
    // no app opened it. With throwing set further down, the query itself fails and the log reports
    // an error instead. The caller gets false both times.
    launcher->launchable = {web.toString()};
    dbtest::LogCapture log;
    EXPECT_FALSE(await(UriUtils::tryLaunch(launcher, web)));
    EXPECT_TRUE(log.contains(u"no app opened [https://t.me/example]"_s));
    launcher->throwing = {web.toString()};
    EXPECT_FALSE(await(UriUtils::tryLaunch(launcher, web)));
    EXPECT_TRUE(log.contains(u"error launching [https://t.me/example]"_s));
    // Nothing is registered: the stand-in opens nothing.
    EXPECT_FALSE(await(UriUtils::tryLaunch(std::make_shared<platform::UnavailableUrlLauncher>(), web)));
}

TEST(UriUtils, SharesTheFileAtTheDecodedPath) {
    auto sheet = std::make_shared<FakeSheet>();
    sheet->result = {platform::ShareResultStatus::success, u"success"_s};
    sheet->viewSize = QSizeF(800, 600);
    EXPECT_TRUE(await(UriUtils::tryShareFile(sheet, QUrl(u"file:///tmp/my%20profile.json"_s))));
    ASSERT_EQ(sheet->shared.size(), 1u);
    EXPECT_EQ(sheet->shared[0], (platform::ShareFile{u"/tmp/my profile.json"_s, u"text/plain"_s}));
    // The origin is a 2 by 2 square around the middle of the view: 800 / 2 - 1 = 399 and 600 / 2 -
    // 1 = 299.
    EXPECT_EQ(sheet->anchoredAt, QRectF(399, 299, 2, 2));
}

TEST(UriUtils, ADismissedOrUnavailableShareIsFalseAndLogged) {
    auto sheet = std::make_shared<FakeSheet>();
    sheet->result = {platform::ShareResultStatus::dismissed, u"dismissed"_s};
    dbtest::LogCapture log;
    EXPECT_FALSE(await(UriUtils::tryShareFile(sheet, QUrl(u"/tmp/a.json"_s))));
    EXPECT_TRUE(log.contains(u"share result: dismissed"_s));
    // No view size was set, so the sheet gets no origin.
    EXPECT_EQ(sheet->anchoredAt, std::nullopt);
    EXPECT_FALSE(
        await(UriUtils::tryShareFile(std::make_shared<platform::UnavailableShareSheet>(), QUrl(u"/tmp/a.json"_s))));
}

TEST(UriUtils, SharePathsByScheme) {
    EXPECT_EQ(UriUtils::sharePath(QUrl(u"/tmp/a%20b.json"_s)), u"/tmp/a b.json"_s);
    // A content URL keeps its %20, unlike the path without a scheme above, and its host, media, is
    // not part of the result.
    EXPECT_EQ(UriUtils::sharePath(QUrl(u"content://media/a%20b"_s)), u"/a%20b"_s);
}

} // namespace
