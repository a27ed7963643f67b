/*
 * Checks that an atomic write either replaces the file whole or leaves the old bytes in place with
 * no extra file beside them. The disk is made to refuse through a file size limit or a small tmpfs
 * on the test's folder; then the failure text, the old content and the folder listing are
 * compared. Both the one-call form and the streamed form, driven through open, write and commit,
 * go through this.
 */
#include "files/atomic_file.h"

#include "disk_faults.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A file that cannot be opened gives a marker instead of empty bytes, so a lost file is not
// mistaken for an emptied one.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed ASSERT returns from this helper alone: the test is marked failed, but its caller goes
// on.
void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A disk that refuses the write: arm() makes the fault in `folder` and answers false where it cannot be made here.
struct Fault {
    const char* name;
    std::function<bool(const QString& folder)> arm;
};

class AtomicFileTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so a limit or tmpfs still held after a failed ASSERT
    // goes before the directory it works on.
    QTemporaryDir dir = testsupport::makeTempDir();
    QString folder = dir.filePath(QStringLiteral("disk"));
    QString path = folder + QStringLiteral("/settings.json");
    std::optional<testsupport::FileSizeLimit> limit;
    std::optional<testsupport::SmallTmpfs> tmpfs;

    // The three ways a disk refuses; the tmpfs ones need root and are skipped without it.
    std::vector<Fault> faults() {
        // The lambdas look at the members when armed, not when listed, so the tmpfs has to be in
        // place before arm() is called.
        return {
            {"file size limit", [this](const QString&) { return limit.emplace(16).active(); }},
            {"full tmpfs", [this](const QString&) { return tmpfs && tmpfs->mounted() && (tmpfs->fill(), true); }},
            {"read-only tmpfs", [this](const QString&) { return tmpfs && tmpfs->mounted() && tmpfs->makeReadOnly(); }},
        };
    }

    void SetUp() override { QDir().mkpath(folder); }
};

TEST_F(AtomicFileTest, AWriteThatTheDiskRefusesFailsAndKeepsTheOldFile) {
    const QByteArray old = R"({"lan_sharing_password": "old"})";
    const QByteArray next = QByteArray(8192, 'n');
    for (const auto& fault : faults()) {
        SCOPED_TRACE(fault.name);
        tmpfs.emplace(folder, 64);
        // Written before arming: the old text has 31 bytes and would itself break the limit of 16.
        put(path, old);
        if (!fault.arm(folder)) {
            tmpfs.reset();
            continue;
        }
        // Listed after arming, so whatever the fault itself put into the folder counts as already
        // there.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

        const auto failure = platform::writeFileAtomically(path, next, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Lifted before the checks, so that the limit touches the write under test and nothing
        // after it.
        limit.reset();

        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->contains(path)) << failure->toStdString();
        EXPECT_EQ(contentOf(path), old);
        // No temporary file is left behind.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
        tmpfs.reset();
        // Without a mount the file lies in the plain folder and would outlive the round.
        QFile::remove(path);
    }
}

TEST_F(AtomicFileTest, AStreamedWriteFailsAtTheFirstRefusedPieceAndKeepsTheOldFile) {
    put(path, "old");
    platform::AtomicFile file(path);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("first piece, "));
    {
        testsupport::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        // The first piece has 13 bytes and fits under 16; this one adds 22 and does not.
        EXPECT_FALSE(file.write("a piece past the limit"));
    }
    // The limit is gone by now, yet the file stays failed: one refused piece spoils the later
    // writes and the commit, or a file with a hole in it could replace the old one.
    EXPECT_FALSE(file.write("later"));
    EXPECT_FALSE(file.commit());
    EXPECT_TRUE(file.errorString().startsWith(QStringLiteral("cannot write ") + path)) << file.errorString().toStdString();
    EXPECT_EQ(contentOf(path), "old");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.json")});
}

TEST_F(AtomicFileTest, WritesWholeWithThePermissionsAskedFor) {
    put(path, "old");
    ASSERT_FALSE(platform::writeFileAtomically(path, "new", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST_F(AtomicFileTest, AnAbandonedFileLeavesNothingBehind) {
    put(path, "old");
    {
        platform::AtomicFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("half"));
    }
    // Leaving the scope without commit() has to discard the half-written data.
    EXPECT_EQ(contentOf(path), "old");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.json")});
}

TEST_F(AtomicFileTest, AMissingFolderIsAFailureNamingTheFile) {
    const QString missing = dir.filePath(QStringLiteral("nowhere/settings.json"));
    const auto failure = platform::writeFileAtomically(missing, "new");
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QStringLiteral("cannot write ") + missing)) << failure->toStdString();
}

} // namespace
