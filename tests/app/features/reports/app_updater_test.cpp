/*
 * Runs the updater against local HTTP servers and checks that the installer is handed a file only
 * after its size and SHA-256 digest have been checked. A test shapes the served answer and the
 * release entity, calls update() and waits for the task to end, then reads the outcome from three
 * places: the updater state, the request counts and the list of opened files. The task's own value
 * says only whether the request was taken, so failures are read from the state. The last two tests
 * need no fixture: they cover the choice by install kind and the rules for the download folder and
 * file names.
 */
#include "features/app_update/data/update_download_folder.h"
#include "task_probe.h"
#include "update_fixture.h"
#include "wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace Qt::StringLiterals;
using namespace reports_test;
using namespace app_updater_state;
using testsupport::FakeHttpResponse;

// 32 bytes repeated 1000 times, so 32000 bytes: large enough that the sizes used below (10 more,
// 10 fewer, a cut at 1000) are clearly different cases.
const QByteArray package = QByteArray("a Debian package, or so it says\n").repeated(1000);
const QString assetName = u"Quillmarsh-Linux-x86_64.deb"_s;

// Builds the digest in the form the release carries it: the algorithm prefix, then 64 lowercase
// hex digits.
QString sha256(const QByteArray& bytes) {
    return u"sha256:"_s + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Two servers share one answer: world.server plays the release host and other plays the host a
// redirect leads to. Both handlers read answer when a request arrives, so a test may change it
// between two updates.
class Updater : public ::testing::Test {
protected:
    Updater() {
        world.server.setHandler([this](const testsupport::FakeHttpRequest& request) {
            if (request.target == "/redirect")
                return FakeHttpResponse{302, {{"location", other.url(u"/pkg"_s).toUtf8()}}, {}};
            return answer;
        });
        other.setHandler([this](const testsupport::FakeHttpRequest&) { return answer; });
    }

    // The first asset belongs to another platform and has its own size and digest, so an updater
    // that picked the wrong entry would fail the tests. The defaults describe a correct release; a
    // test overrides just the part it wants wrong.
    RemoteVersionEntity releaseWith(std::optional<QString> digest, qint64 size = package.size(),
                                    QString path = u"/pkg"_s) {
        RemoteVersionEntity release;
        release.version = u"1.5.0"_s;
        release.url = u"https://example.invalid/release"_s;
        release.assets = {{u"Quillmarsh-MacOS.dmg"_s, world.server.url(u"/mac"_s), 1, sha256("mac")},
                          {assetName, world.server.url(path), size, std::move(digest)}};
        return release;
    }
    // True means the updater took the request, not that the update succeeded: a failed download
    // also gives true and leaves Failed in the state. A task that ended without a value counts as
    // false.
    bool update(const RemoteVersionEntity& release) {
        auto probe = testsupport::probe(world.container->notifier(appUpdaterProvider).update(release));
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }, 10000));
        return probe->value.value_or(false);
    }
    AppUpdaterState state() { return world.container->read(appUpdaterProvider); }
    // Gives the message of the stored exception, or an empty string when the state is not Failed.
    // Rethrowing is the way to reach the text inside an exception_ptr.
    QString failure() {
        const auto current = state();
        const auto* failed = std::get_if<Failed>(&current);
        if (!failed)
            return {};
        try {
            std::rethrow_exception(failed->error);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }
    QString target() const { return world.folder() + u'/' + assetName; }

    UpdateWorld world;
    testsupport::FakeHttpServer other;
    FakeHttpResponse answer{200, {}, package};
};

TEST_F(Updater, installsOnlyAVerifiedFileFromAPrivateFolder) {
    EXPECT_TRUE(update(releaseWith(sha256(package))));
    EXPECT_TRUE(std::holds_alternative<Idle>(state()));
    ASSERT_EQ(world.installer->opened, QStringList{target()});
    QFile file(target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
    struct stat st {};
    // lstat looks at the path itself, so a link in place of the folder would not pass on the
    // strength of its target's mode.
    ASSERT_EQ(::lstat(QFile::encodeName(world.folder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The same release again: the good file is reused without a download.
    const int requests = world.server.requestCount();
    EXPECT_TRUE(update(releaseWith(sha256(package))));
    // Both updates ask for the same target, so an unchanged count shows that the second one took
    // the file already on disk; the installer is still opened again.
    EXPECT_EQ(world.server.requestCount(), requests);
    EXPECT_EQ(world.installer->opened.size(), 2);
}

TEST_F(Updater, refusesWhatCannotBeVerified) {
    struct Case {
        const char* what;
        std::optional<QString> digest;
        QString error;
    };
    const QString noDigest = assetName + u": the release has no valid SHA-256 digest; the update was not downloaded."_s;
    // The second case has the right length, 64 digits, and is wrong only in its prefix; the last
    // is a correct digest with one space in front. Both must end in the same message as a missing
    // digest.
    const Case cases[] = {
        {"no digest", std::nullopt, noDigest},
        {"another algorithm", u"sha512:"_s + QString(64, u'a'), noDigest},
        {"short digest", u"sha256:abc"_s, noDigest},
        {"digest with spaces", u" "_s + sha256(package), noDigest},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(update(releaseWith(c.digest))) << c.what;
        EXPECT_EQ(failure(), c.error) << c.what;
        // The world is shared by the cases, so a count of 0 after each one shows that the refusal
        // comes before any request.
        EXPECT_EQ(world.server.requestCount(), 0) << c.what;
    }
    EXPECT_TRUE(world.installer->opened.isEmpty());
}

TEST_F(Updater, aWrongDigestDeletesTheFile) {
    // The size matches the body here, which leaves the digest as the only thing that can fail.
    EXPECT_TRUE(update(releaseWith(sha256("something else"))));
    EXPECT_EQ(failure(), assetName + u": SHA-256 verification failed; the update was not installed."_s);
    EXPECT_FALSE(QFileInfo::exists(target()));
    EXPECT_TRUE(world.installer->opened.isEmpty());
}

TEST_F(Updater, aFileOfAnotherSizeIsNotKept) {
    EXPECT_TRUE(update(releaseWith(sha256(package), package.size() + 10)));
    // With these numbers the message reads "got 32000 of 32010 bytes". The arguments are filled in
    // before the asset name is joined on.
    EXPECT_EQ(failure(), assetName + u": got %1 of %2 bytes"_s.arg(package.size()).arg(package.size() + 10));
    EXPECT_FALSE(QFileInfo::exists(target()));
    // A larger body than announced stops at the announced size and leaves nothing.
    EXPECT_TRUE(update(releaseWith(sha256(package), package.size() - 10)));
    EXPECT_TRUE(std::holds_alternative<Failed>(state()));
    EXPECT_FALSE(QFileInfo::exists(target()));
    EXPECT_TRUE(world.installer->opened.isEmpty());
}

TEST_F(Updater, aDownloadCutShortLeavesNothing) {
    // The server closes after 1000 of the 32000 body bytes.
    answer.closeAfterBodyBytes = 1000;
    EXPECT_TRUE(update(releaseWith(sha256(package))));
    EXPECT_TRUE(std::holds_alternative<Failed>(state()));
    EXPECT_FALSE(QFileInfo::exists(target()));
    // Hidden files are counted too, so a partial download under a dotted name would show up as
    // well.
    EXPECT_EQ(QDir(world.folder()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_TRUE(world.installer->opened.isEmpty());
}

TEST_F(Updater, aRedirectElsewhereStillHasToMatchTheDigest) {
    // The release host hands files out from another host; what arrives is checked all the same.
    answer.body = "a planted file";
    // The release gives the size as 0 here, and the 14 byte body still gets as far as the digest
    // check instead of failing on its size.
    EXPECT_TRUE(update(releaseWith(sha256(package), 0, u"/redirect"_s)));
    // Shows that the redirect was followed, so the refusal below concerns the body from the other
    // host.
    EXPECT_EQ(other.requestCount(), 1);
    EXPECT_TRUE(failure().contains(u"SHA-256 verification failed"_s));
    EXPECT_TRUE(world.installer->opened.isEmpty());
    answer.body = package;
    // The updater is in Failed at this point; a new request starts over and succeeds once the body
    // is right.
    EXPECT_TRUE(update(releaseWith(sha256(package), 0, u"/redirect"_s)));
    EXPECT_EQ(world.installer->opened.size(), 1);
}

TEST_F(Updater, aPlantedFileOrLinkIsReplaced) {
    // The folder has to exist before a link can be put into it, and it is prepared by the same
    // function whose rules the updater test checks.
    ASSERT_TRUE(preparePrivateFolder(world.folder()));
    // A link where the download goes, pointing at a file of the user's: never followed, never opened.
    const QString victim = world.dir.path() + u"/victim"_s;
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    // The victim holds exactly the expected bytes, so a digest check through the link would
    // succeed. Only the request count and the link test below can tell that the file was
    // downloaded afresh.
    v.write(package);
    v.close();
    ASSERT_TRUE(QFile::link(victim, target()));
    EXPECT_TRUE(update(releaseWith(sha256(package))));
    EXPECT_EQ(world.server.requestCount(), 1);
    EXPECT_FALSE(QFileInfo(target()).isSymLink());
    ASSERT_EQ(world.installer->opened, QStringList{target()});
}

TEST_F(Updater, cancellingReturnsToIdle) {
    // The delay holds the answer back long enough to see Downloading and to cancel before the body
    // arrives.
    answer.delayMs = 300;
    auto probe = testsupport::probe(world.container->notifier(appUpdaterProvider).update(releaseWith(sha256(package))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return std::holds_alternative<Downloading>(state()); }));
    // A second request while one runs is taken and ignored.
    auto second = testsupport::probe(world.container->notifier(appUpdaterProvider).update(releaseWith(sha256(package))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return second->done; }));
    // Ignored still counts as taken: the second task ends at once with true while the first goes
    // on.
    EXPECT_EQ(second->value, true);
    world.container->notifier(appUpdaterProvider).cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }, 10000));
    EXPECT_TRUE(std::holds_alternative<Idle>(state()));
    EXPECT_FALSE(QFileInfo::exists(target()));
    EXPECT_TRUE(world.installer->opened.isEmpty());
}

TEST(UpdaterKinds, copiesWithoutTheirFileOpenTheReleasePage) {
    struct Case {
        InstallKind kind;
        bool taken;
    };
    // The release offers just the .deb, so the AppImage kind finds no file of its own and is not
    // taken, like the two kinds that do not install a file themselves.
    for (const Case& c : {Case{InstallKind::linuxOther, false}, Case{InstallKind::store, false},
                         Case{InstallKind::linuxAppImage, false}, Case{InstallKind::linuxDeb, true}}) {
        // The install kind is fixed when the world is built, so each case needs a new one.
        UpdateWorld world(c.kind);
        world.server.setHandler([](const testsupport::FakeHttpRequest&) { return FakeHttpResponse{200, {}, package}; });
        RemoteVersionEntity release;
        release.version = u"1.5.0"_s;
        release.assets = {{assetName, world.server.url(u"/pkg"_s), package.size(), sha256(package)}};
        auto probe = testsupport::probe(world.container->notifier(appUpdaterProvider).update(release));
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        EXPECT_EQ(probe->value, c.taken) << installKindName(c.kind).toStdString();
    }
    // An AppImage path decides the kind whatever the program path is. Without it, /usr/bin means
    // the Debian package and a build folder means linuxOther, while an app store release stays
    // store even under /usr/bin.
    EXPECT_EQ(detectInstallKind(Release::general, u"/home/u/Q.AppImage"_s, u"/tmp/.mount/usr/bin/q"_s),
              InstallKind::linuxAppImage);
    EXPECT_EQ(detectInstallKind(Release::general, {}, u"/usr/bin/quillmarsh"_s), InstallKind::linuxDeb);
    EXPECT_EQ(detectInstallKind(Release::general, {}, u"/home/u/build/quillmarsh"_s), InstallKind::linuxOther);
    EXPECT_EQ(detectInstallKind(Release::appStore, {}, u"/usr/bin/quillmarsh"_s), InstallKind::store);
    EXPECT_EQ(installAssetName(InstallKind::linuxAppImage, u"arm64"_s), u"Quillmarsh-Linux-arm64.AppImage"_s);
}

TEST(UpdateFolder, onlyAPrivateFolderOfOursIsUsed) {
    QTemporaryDir dir;
    const QString open = dir.path() + u"/open"_s;
    ASSERT_TRUE(QDir().mkpath(open));
    // Qt keeps owner, user, group and other in one hex digit each, so this opens the folder to
    // everyone; the call below must narrow it to 0700, not refuse it.
    QFile::setPermissions(open, QFileDevice::Permissions(0x7777));
    ASSERT_TRUE(preparePrivateFolder(open));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(open).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A link to a folder is refused, and so is a file.
    ASSERT_TRUE(QFile::link(open, dir.path() + u"/link"_s));
    // The link's target has just been accepted, so the refusal can come only from the path being a
    // link.
    EXPECT_FALSE(preparePrivateFolder(dir.path() + u"/link"_s));
    QFile file(dir.path() + u"/file"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(preparePrivateFolder(dir.path() + u"/file"_s));

    // Empty and dot names, both kinds of slash and a line break are refused, since the name is
    // joined to the folder to form the download path.
    for (const auto& name : {u""_s, u"."_s, u".."_s, u"../x.deb"_s, u"a/b"_s, u"a\\b"_s, u"a\nb"_s})
        EXPECT_FALSE(isPlainFileName(name)) << name.toStdString();
    EXPECT_TRUE(isPlainFileName(assetName));
}

} // namespace
