/*
 * Records crashes into a temporary folder and checks the files that remain. The store asks a
 * callback for the time, so the tests set the clock through one field. From that time comes a file
 * name exact to the millisecond, and the store moves on when a name is taken, skips a repeated
 * text, keeps ten files and stops at a limit per run. The folder must be opened before anything is
 * recorded.
 */
#include "core/logger/app_crash_store.h"
#include "temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

class AppCrashStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open(dir.path())); }

    QStringList files() const { return QDir(*store.folder()).entryList(QDir::Files, QDir::Name); }

    // 678 ms become 678000 µs, and the added 250 give .678250 in the text, while the file name
    // stops at 678.
    LogInstant now{
        microseconds(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC).toMSecsSinceEpoch() * 1000 + 250)};
    QTemporaryDir dir = testsupport::makeTempDir();
    // The callback reads the field at each call, so a test can move the clock after the store is
    // built.
    AppCrashStore store{[this] { return now; }};
};

TEST_F(AppCrashStoreTest, TextLayoutShowsMicrosecondsWhenNotZero) {
    EXPECT_EQ(store.crashText(QStringLiteral("Uncaught E: x"), std::nullopt),
              "Uncaught E: x\n\ntime: 2026-01-02T03:04:05.678250Z\n\n(no stack trace)\n");
    EXPECT_EQ(AppCrashStore::fileNameFor(now), "2026-01-02T03-04-05-678-ui.txt");
}

TEST_F(AppCrashStoreTest, CrashesInOneMillisecondGetDistinctNames) {
    store.record(QStringLiteral("first"));
    store.record(QStringLiteral("second"));
    EXPECT_EQ(files(), (QStringList{"2026-01-02T03-04-05-678-ui.txt", "2026-01-02T03-04-05-679-ui.txt"}));
}

TEST_F(AppCrashStoreTest, ExistingNameIsPassedOver) {
    QFile(QDir(*store.folder()).filePath(AppCrashStore::fileNameFor(now))).open(QIODevice::WriteOnly);
    store.record(QStringLiteral("new"));
    EXPECT_EQ(files().last(), "2026-01-02T03-04-05-679-ui.txt");
}

TEST_F(AppCrashStoreTest, RepeatedTextIsWrittenOnce) {
    store.record(QStringLiteral("same"));
    // A second later the file name would be free, so just the equal text can be what prevents
    // another file.
    now += seconds(1);
    store.record(QStringLiteral("same"));
    EXPECT_EQ(files().size(), 1);
}

TEST_F(AppCrashStoreTest, TenNewestFilesRemainWhateverTheirNames) {
    for (int i = 0; i < 10; ++i)
        QFile(QDir(*store.folder()).filePath(QStringLiteral("2025-0%1.txt").arg(i))).open(QIODevice::WriteOnly);
    // This is the eleventh file, so one must go: "2025-00.txt", the first by name and the first
    // written.
    store.record(QStringLiteral("crash"));
    const QStringList left = files();
    EXPECT_EQ(left.size(), 10);
    EXPECT_FALSE(left.contains(QStringLiteral("2025-00.txt")));
    EXPECT_TRUE(left.contains(AppCrashStore::fileNameFor(now)));
}

// Each crash has its own text and time, so neither the check for repeats nor a taken name can hide
// the limit. The names are compared because trimming can hold the number of files at ten even when
// a new one is written.
TEST_F(AppCrashStoreTest, TwentyFirstCrashOfARunIsNotWritten) {
    for (int i = 0; i < AppCrashStore::maxPerRun; ++i) {
        store.record(QString::number(i));
        now += seconds(1);
    }
    const QStringList before = files();
    store.record(QStringLiteral("one more"));
    EXPECT_EQ(files(), before);
}

} // namespace
