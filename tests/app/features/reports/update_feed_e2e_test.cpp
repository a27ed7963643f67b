// The update flow end to end on a loopback feed, found through the development switch as a tester would use it:
// the check reads the feed, the updater downloads the release file, checks its digest and hands it off.
#include "features/app_update/notifier/app_update_notifier.h"
#include "task_probe.h"
#include "update_fixture.h"
#include "wait.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using namespace reports_test;
using namespace app_updater_state;
using Json = nlohmann::ordered_json;
using testsupport::FakeHttpResponse;

const QByteArray releaseFile = QByteArray("the releaseFile of release 1.5.0\n").repeated(500);
const QString releaseFileName = u"Quillmarsh-Linux-x86_64.deb"_s;

std::string digestOf(const QByteArray& bytes) {
    return "sha256:" + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

Json feedRelease(const std::string& tag, bool prerelease, const QString& fileUrl) {
    return Json{{"tag_name", tag},
                {"draft", false},
                {"prerelease", prerelease},
                {"html_url", "https://example.invalid/releases/" + tag},
                {"published_at", "2026-12-01T10:00:00Z"},
                {"body", "## What's new\n- faster\n"},
                {"assets", Json::array({{{"name", releaseFileName.toStdString()},
                                         {"browser_download_url", fileUrl.toStdString()},
                                         {"size", releaseFile.size()},
                                         {"digest", digestOf(releaseFile)}}})}};
}

// A feed whose newest release is a pre-release the user did not ask for, then the release to offer; `served` is
// what the file's address answers.
struct LoopbackFeed {
    explicit LoopbackFeed(QByteArray served)
        : world(InstallKind::linuxDeb, false) {
        world.server.setHandler([this, served](const testsupport::FakeHttpRequest& request) {
            if (request.target == "/releases") {
                const Json list = Json::array({feedRelease("v1.6.0-beta.1", true, world.server.url(u"/beta.deb"_s)),
                                               feedRelease("v1.5.0", false, world.server.url(u"/stable.deb"_s))});
                return FakeHttpResponse{
                    200, {{"content-type", "application/json"}}, QByteArray::fromStdString(list.dump())};
            }
            return FakeHttpResponse{200, {}, request.target == "/stable.deb" ? served : releaseFile};
        });
    }

    AppUpdateState check() {
        auto probe = testsupport::probe(world.container->notifier(appUpdateNotifierProvider).check());
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }, 10000));
        return probe->value.value_or(AppUpdateState{});
    }
    bool update(const RemoteVersionEntity& found) {
        auto probe = testsupport::probe(world.container->notifier(appUpdaterProvider).update(found));
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }, 10000));
        return probe->value.value_or(false);
    }
    AppUpdaterState updater() { return world.container->read(appUpdaterProvider); }

    UpdateWorld world;
};

// The development switch, set for one test.
struct FeedSwitch {
    explicit FeedSwitch(const QString& url) {
        qputenv(release_feed::developerVariable.toLatin1().constData(), url.toUtf8());
    }
    ~FeedSwitch() { qunsetenv(release_feed::developerVariable.toLatin1().constData()); }
};

QString updaterFailure(const AppUpdaterState& state) {
    const auto* failed = std::get_if<Failed>(&state);
    if (!failed)
        return {};
    try {
        std::rethrow_exception(failed->error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

TEST(UpdateFeedEndToEnd, aGoodFileIsHandedOffACorruptOneRefusedAndAnUnaskedPreReleaseIgnored) {
    struct Case {
        const char* what;
        QByteArray served;
        bool handedOff;
        QString failure;
    };
    const Case cases[] = {
        {"good file", releaseFile, true, {}},
        {"corrupt file", QByteArray(releaseFile).replace("1.5.0", "6.6.6"), false,
         releaseFileName + u": SHA-256 verification failed; the update was not installed."_s},
    };
    for (const Case& c : cases) {
        LoopbackFeed feed(c.served);
        const FeedSwitch feedSwitch(feed.world.server.url(u"/releases"_s));
        EXPECT_EQ(feed.world.container->read(releaseFeedUrlProvider), feed.world.server.url(u"/releases"_s)) << c.what;

        const AppUpdateState state = feed.check();
        const auto* available = std::get_if<app_update_state::Available>(&state);
        ASSERT_TRUE(available) << c.what << ": " << toString(state).toStdString();
        // 1.6.0-beta.1 is newer, but beta updates are off.
        EXPECT_EQ(available->versionInfo.version, u"1.5.0"_s) << c.what;
        EXPECT_EQ(available->versionInfo.changelog, std::optional(u"- faster"_s)) << c.what;

        EXPECT_TRUE(feed.update(available->versionInfo)) << c.what;
        EXPECT_EQ(updaterFailure(feed.updater()), c.failure) << c.what;
        const QString file = feed.world.folder() + u'/' + releaseFileName;
        EXPECT_EQ(feed.world.installer->opened, c.handedOff ? QStringList{file} : QStringList{}) << c.what;
        EXPECT_EQ(QFile::exists(file), c.handedOff) << c.what;
    }
}

TEST(UpdateFeedEndToEnd, theSwitchTakesOnlyHttpsOrALoopbackAddress) {
    const struct {
        const char* setting;
        QString feed;
    } cases[] = {
        {"", release_feed::defaultUrl},
        {"http://127.0.0.1:8080/releases", u"http://127.0.0.1:8080/releases"_s},
        {"http://[::1]:8080/r", u"http://[::1]:8080/r"_s},
        {"http://localhost/r", u"http://localhost/r"_s},
        {"https://updates.example/releases", u"https://updates.example/releases"_s},
        {"http://updates.example/releases", release_feed::defaultUrl},
        {"file:///etc/passwd", release_feed::defaultUrl},
        {"not an address", release_feed::defaultUrl},
    };
    for (const auto& c : cases)
        EXPECT_EQ(release_feed::chosen(QString::fromUtf8(c.setting)), c.feed) << c.setting;
}

} // namespace
