/*
 * Exercises logging from the call on a logger through the root to the ring, the log file and the
 * crash texts. The fixture wires one logger to one root with a settable clock, and the ring fills
 * only once start has run, so tests that look at the ring call it first. Records logged on the
 * owner thread reach the ring at once, while those from other threads, and file lines that need a
 * stack trace resolved, arrive later and have to be waited for. Files live in a temporary folder
 * and are read back from disk.
 */
#include "core/logger/log_format.h"
#include "core/logger/logging.h"
#include "async/stack_trace_resolving.h"
#include "core/model/failure.h"
#include "core/model/grpc_call_error.h"
#include "core/model/http_request_error.h"
#include "temp_dir.h"
#include "wait.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono;
using namespace Qt::StringLiterals;

QByteArray logContentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeLogFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // WriteOnly truncates what was there but creates no parent folder. A failed assertion here
    // leaves just this helper, not the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class LoggingTest : public ::testing::Test {
protected:
    // The root's clock reads this member when asked, so a test moves time by changing it. It
    // starts at 07:08:09.010 UTC, given in microseconds, and is declared before the root whose
    // lambda reads it.
    LogInstant now{microseconds(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9, 10), Qt::UTC).toMSecsSinceEpoch() * 1000)};
    LogRoot root{[this] { return now; }};
    Logging logging{root};
    QTemporaryDir dir = testsupport::makeTempDir();
    // The nested folder doesn't exist yet; opening the log is expected to create it.
    QString logPath = dir.filePath(QStringLiteral("nested/app.log"));
    Logger logger{QStringLiteral("infra.Repo"), &root};
};

TEST_F(LoggingTest, EveryRecordReachesTheRingOnlyAfterStart) {
    logger.info(QStringLiteral("before"));
    logging.start();
    logger.finest(QStringLiteral("a"));
    logger.shout(QStringLiteral("b"));
    const QList<LogRecord> records = logging.ring().view(std::nullopt, LoggingLevel::all);
    // The record logged before start is lost rather than kept and replayed, so two remain.
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].message, "a");
    EXPECT_LT(records[0].sequenceNumber, records[1].sequenceNumber);
}

TEST_F(LoggingTest, OnlySevereAndAboveReachTheFileWithTheErrorOnOneLine) {
    logging.start();
    ASSERT_TRUE(logging.addFile(logPath));
    logger.warning(QStringLiteral("not in file"));
    // An explicit empty trace leaves nothing to resolve, so the line is in the file as soon as the
    // call returns. The line break inside the error text becomes a space, which keeps one record
    // to one line.
    logger.severe(QStringLiteral("broken"), platform::Error::of(std::runtime_error("line one\nline two")),
                  platform::StackTrace());
    logger.shout(QStringLiteral("fatal"));

    const LogRecord severe = logging.ring().view(std::nullopt, LoggingLevel::severe).first();
    EXPECT_EQ(logContentOf(logPath),
              QString(formatRecord(severe) % u": line one line two\n" %
                      formatRecord(logging.ring().view(std::nullopt, LoggingLevel::shout).first()) % u'\n')
                  .toUtf8());
    EXPECT_EQ(logging.ring().length(), 3);
}

TEST_F(LoggingTest, ErrorAttachesTheCallersStackTrace) {
    logging.start();
    logger.error(QStringLiteral("x"));
    logger.debug(QStringLiteral("y"));
    const QList<LogRecord> records = logging.ring().view(std::nullopt, LoggingLevel::all);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].level, LoggingLevel::severe);
    // The caller passed no trace: error attaches the current one and maps to severe, while debug
    // maps to fine and attaches none.
    ASSERT_TRUE(records[0].stackTrace.has_value());
    EXPECT_FALSE(records[0].stackTrace->isEmpty());
    EXPECT_EQ(records[1].level, LoggingLevel::fine);
    EXPECT_FALSE(records[1].stackTrace.has_value());
}

TEST_F(LoggingTest, ListenerThatThrowsDoesNotReachTheLogger) {
    // Subscribed before start, this listener is in place when the ring begins to receive. Its
    // exception must neither reach the caller nor keep the record from the ring.
    auto subscription = root.listen([](const LogRecord&) { throw std::runtime_error("sink failed"); });
    logging.start();
    EXPECT_NO_THROW(logger.severe(QStringLiteral("still logged")));
    EXPECT_EQ(logging.ring().length(), 1);
}

// Lines of 100 bytes, a two-byte character in each, up to the given size; the last line is cut short.
QByteArray logLines(qint64 size) {
    // Padding the number to eight digits fixes the line at 8 + 1 + 2 + 88 + 1 = 100 bytes, which
    // the cutting test uses as its tolerance.
    QByteArray content;
    for (int i = 0; content.size() < size; ++i)
        content += QStringLiteral("%1 \u00e9").arg(i, 8, 10, QLatin1Char('0')).toUtf8() + QByteArray(88, 'a') + '\n';
    return content.left(size);
}

const auto othersMask = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

TEST_F(LoggingTest, RecordsFromOtherThreadsReachTheListenersOnTheOwnerThread) {
    logging.start();
    // No lock guards this vector although three other threads log: listeners run on the owner
    // thread, which is what the test checks.
    std::vector<QThread*> deliveredOn;
    const auto subscription = root.listen([&](const LogRecord&) { deliveredOn.push_back(QThread::currentThread()); });
    constexpr int perThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < perThread; ++i)
                logger.info(QStringLiteral("thread %1 record %2").arg(t).arg(i));
        });
    logger.info(QStringLiteral("owner thread"));
    for (std::thread& thread : threads)
        thread.join();
    // The joins end the threads, but their records may still be waiting for delivery on this
    // thread, which happens during the wait. In all, 3 * 200 + 1 = 601 records must arrive.
    ASSERT_TRUE(testsupport::waitUntil([&] { return logging.ring().length() == 3 * perThread + 1; }));
    EXPECT_EQ(deliveredOn.size(), 3u * perThread + 1);
    EXPECT_TRUE(std::all_of(deliveredOn.begin(), deliveredOn.end(),
                            [](QThread* thread) { return thread == QThread::currentThread(); }));
    const QList<LogRecord> records = logging.ring().view(std::nullopt, LoggingLevel::all);
    // The owner's record is delivered inside its call, ahead of the others' even if they logged
    // first. Sequence numbers must rise in ring order, so they follow delivery and not the time of
    // the call.
    EXPECT_EQ(records.first().message, QStringLiteral("owner thread"));
    for (qsizetype i = 1; i < records.size(); ++i)
        EXPECT_LT(records[i - 1].sequenceNumber, records[i].sequenceNumber);
}

TEST_F(LoggingTest, AListenerThatLogsNeitherRecursesNorLoops) {
    logging.start();
    int calls = 0;
    // For one outer record, the first call logs "seen: first", that record brings the second call,
    // and what the second call logs is dropped. That gives two records and two calls, and four
    // records once "second" has been logged too.
    const auto subscription = root.listen([&](const LogRecord& record) {
        ++calls;
        logger.warning(u"seen: " % record.message);
    });
    logger.info(QStringLiteral("first"));
    const QList<LogRecord> records = logging.ring().view(std::nullopt, LoggingLevel::all);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].message, QStringLiteral("first"));
    EXPECT_EQ(records[1].message, QStringLiteral("seen: first"));
    EXPECT_EQ(calls, 2);
    logger.info(QStringLiteral("second"));
    EXPECT_EQ(logging.ring().length(), 4);
}

TEST_F(LoggingTest, LogFileIsCutOnlyAboveOneMebibyteAndAtALineStart) {
    // A file exactly at the limit must be left whole; one byte more triggers the cut.
    for (const qint64 size : {LogFileSink::cutAboveBytes, LogFileSink::cutAboveBytes + 1}) {
        const QByteArray content = logLines(size);
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("nested"))));
        writeLogFile(logPath, content);
        LogFileSink sink;
        ASSERT_TRUE(sink.open(logPath));
        const QByteArray after = logContentOf(logPath);
        if (size == LogFileSink::cutAboveBytes) {
            EXPECT_EQ(after, content);
        } else {
            EXPECT_LE(after.size(), LogFileSink::keepBytes);
            // Cutting at keepBytes can land inside a line, and skipping to the next line start
            // loses at most 99 bytes more.
            EXPECT_GT(after.size(), LogFileSink::keepBytes - 100);
            EXPECT_TRUE(content.endsWith(after));
            EXPECT_EQ(content[content.size() - after.size() - 1], '\n');
        }
    }
}

TEST_F(LoggingTest, LogFileIsCutDuringARunToo) {
    LogFileSink sink;
    ASSERT_TRUE(sink.open(logPath));
    // 99 characters and the line break make 100 bytes, matching the loop's step. The final write
    // takes the file just past the limit, so the cut happens in that call.
    const QString line = QString(99, u'x');
    qint64 written = 0;
    for (; written <= LogFileSink::cutAboveBytes; written += 100)
        sink.writeLine(line);
    const QByteArray after = logContentOf(logPath);
    EXPECT_LE(after.size(), LogFileSink::keepBytes);
    const QByteArray lineBytes = line.toUtf8() + '\n';
    EXPECT_TRUE(after.startsWith(lineBytes));
    EXPECT_TRUE(after.endsWith(lineBytes));
}

TEST_F(LoggingTest, LogFileAndCrashTextsArePrivateToTheOwner) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("nested"))));
    // An existing log readable by group and others must be tightened on opening; the fresh path
    // below covers a log that the sink creates itself.
    writeLogFile(logPath, "older lines\n");
    ASSERT_TRUE(QFile::setPermissions(logPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadGroup | QFileDevice::ReadOther));
    logging.start();
    ASSERT_TRUE(logging.addFile(logPath));
    ASSERT_TRUE(logging.openCrashStore(dir.path()));
    logging.logUncaughtError(platform::Error::of(std::runtime_error("x")), std::nullopt);
    EXPECT_EQ(QFile::permissions(logPath) & othersMask, QFileDevice::Permissions());
    const QDir crashes(dir.filePath(QStringLiteral("app_crashes")));
    ASSERT_EQ(crashes.entryList(QDir::Files).size(), 1);
    EXPECT_EQ(QFile::permissions(crashes.filePath(crashes.entryList(QDir::Files).first())) & othersMask,
              QFileDevice::Permissions());

    const QString fresh = dir.filePath(QStringLiteral("fresh/app.log"));
    ASSERT_TRUE(logging.addFile(fresh));
    EXPECT_EQ(QFile::permissions(fresh) & othersMask, QFileDevice::Permissions());
}

TEST_F(LoggingTest, TheSameCrashAtAnotherTimeIsRecordedOnce) {
    logging.start();
    ASSERT_TRUE(logging.openCrashStore(dir.path()));
    const auto error = platform::Error::of(std::runtime_error("again"));
    logging.logUncaughtError(error, std::nullopt);
    // Crash file names carry the time to the millisecond, so this step would give the repeat a new
    // file. Two files at the end show that a repeat is recognised by its content without the time;
    // the ring still records all three.
    now += milliseconds(5);
    logging.logUncaughtError(error, std::nullopt);
    now += milliseconds(5);
    logging.logUncaughtError(platform::Error::of(std::runtime_error("another")), std::nullopt);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("app_crashes"))).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(logging.ring().length(), 3);
}

TEST_F(LoggingTest, UnopenableFileLeavesTheRingWorking) {
    writeLogFile(dir.filePath(QStringLiteral("nested")), "a plain file where the folder should be");
    logging.start();
    EXPECT_FALSE(logging.addFile(logPath));
    // After a failed open the sink reports no path, and a severe record still goes to the ring.
    EXPECT_FALSE(logging.fileSink().path().has_value());
    logger.severe(QStringLiteral("kept in memory"));
    EXPECT_EQ(logging.ring().length(), 1);
}

TEST_F(LoggingTest, RunMarkerFollowsAnEmptyLine) {
    // The run marker is written even though start was never called. An empty line precedes it in a
    // new file too, and line breaks in the text are kept.
    ASSERT_TRUE(logging.addFile(logPath));
    logging.markRun(QStringLiteral("Quillmarsh v1.0 (3) [prod]\ngeneral release\nlinux [6.1]"));
    const QString local =
        QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(now.time_since_epoch()).count(), Qt::LocalTime)
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    EXPECT_EQ(QString::fromUtf8(logContentOf(logPath)),
              u"\n---- run started " % local %
                  u"  \u00b7  Quillmarsh v1.0 (3) [prod]\ngeneral release\nlinux [6.1] --------------------\n");
}

TEST_F(LoggingTest, UncaughtErrorIsLoggedAndWrittenAsCrashText) {
    logging.start();
    ASSERT_TRUE(logging.openCrashStore(dir.path()));
    EXPECT_TRUE(logging.logUncaughtError(platform::Error::of(std::logic_error("bad state")), std::nullopt));

    const LogRecord record = logging.ring().view(std::nullopt, LoggingLevel::all).first();
    EXPECT_EQ(record.loggerName, "app.uncaught");
    EXPECT_EQ(record.level, LoggingLevel::severe);
    EXPECT_EQ(record.message, "QCoreApplicationError: bad state");
    const QStringList files = QDir(dir.filePath(QStringLiteral("app_crashes"))).entryList(QDir::Files);
    // The file name is the clock's UTC time with the colons and the dot turned into hyphens:
    // 07:08:09.010 gives 07-08-09-010.
    ASSERT_EQ(files, QStringList{QStringLiteral("2026-05-06T07-08-09-010-ui.txt")});
    EXPECT_EQ(logContentOf(dir.filePath(u"app_crashes/" % files.first())),
              "Uncaught std::logic_error: bad state\n\ntime: 2026-05-06T07:08:09.010Z\n\n(no stack trace)\n");
}

TEST_F(LoggingTest, ToolkitErrorsAreLoggedUnlessSilent) {
    logging.start();
    ASSERT_TRUE(logging.openCrashStore(dir.path()));
    const QDir crashes(dir.filePath(QStringLiteral("app_crashes")));
    ToolkitErrorReport report{platform::Error::of(std::runtime_error("x")),
                              std::nullopt,
                              QStringLiteral("widgets"),
                              QStringLiteral("while painting"),
                              true,
                              QStringLiteral("RangeError: x")};
    logging.logToolkitError(report);
    EXPECT_EQ(logging.ring().length(), 0);
    EXPECT_TRUE(crashes.entryList(QDir::Files).isEmpty());

    report.silent = false;
    logging.logToolkitError(report);
    const LogRecord record = logging.ring().view(std::nullopt, LoggingLevel::all).first();
    EXPECT_EQ(record.message, "Qt error in widgets while painting: RangeError: x");
    ASSERT_TRUE(record.stackTrace.has_value()); // the current one, as the report had none
    // Real frames name the logging code by the same source root that originOf skips.
    const QList<platform::StackTrace::Frame>& frames = record.stackTrace->frames();
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const platform::StackTrace::Frame& frame) {
        return QDir::cleanPath(frame.file).startsWith(appSourceRoot() + QStringLiteral("core/logger/"));
    }));
    EXPECT_FALSE(originOf(record.stackTrace).has_value());
    // The record was given the current trace, but the crash text shows just what the report
    // carried, which was none.
    ASSERT_EQ(crashes.entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(
        logContentOf(crashes.filePath(crashes.entryList(QDir::Files).first())).endsWith("\n\n(no stack trace)\n"));
}

struct SampleFailure : Failure {
    Presentation present(const Translations&) const override { return {}; }
    QString toString() const override { return QStringLiteral("SampleFailure.unexpected()"); }
};

TEST_F(LoggingTest, FileLinesAndCrashHeadlinesShowTheAppsOwnErrorsByTheirText) {
    struct Case {
        platform::Error error;
        QString text;
        QString type;
    };
    const Case cases[] = {
        {platform::Error::of(SampleFailure()), QStringLiteral("SampleFailure.unexpected()"),
         QStringLiteral("(anonymous namespace)::SampleFailure")},
        {platform::Error::of(GrpcCallError{14, QStringLiteral("down")}),
         QStringLiteral("gRPC Error (code: 14, message: down)"), QStringLiteral("GrpcCallError")},
        {platform::Error::of(HttpRequestError{HttpRequestError::Kind::badResponse, QStringLiteral("502")}),
         HttpRequestError{HttpRequestError::Kind::badResponse, QStringLiteral("502")}.toString(),
         QStringLiteral("HttpRequestError")},
        {platform::Error::of(std::runtime_error("plain")), QStringLiteral("plain"),
         QStringLiteral("std::runtime_error")},
    };
    logging.start();
    ASSERT_TRUE(logging.addFile(logPath));
    ASSERT_TRUE(logging.openCrashStore(dir.path()));
    const QDir crashes(dir.filePath(QStringLiteral("app_crashes")));
    for (const Case& c : cases) {
        // Crash names sort by time, so moving the clock gives each case its own file and makes the
        // last name the newest.
        now += milliseconds(1);
        // The HTTP expectation is itself computed by toString, so this guards against comparing
        // one fallback text with another.
        EXPECT_NE(c.text, QStringLiteral("unknown error"));
        logger.severe(QStringLiteral("failed"), c.error, platform::StackTrace());
        EXPECT_TRUE(QString::fromUtf8(logContentOf(logPath)).endsWith(u"failed: " % c.text % u'\n'))
            << c.text.toStdString();
        logging.logUncaughtError(c.error, std::nullopt);
        const QString newest = crashes.entryList(QDir::Files, QDir::Name).last();
        EXPECT_TRUE(QString::fromUtf8(logContentOf(crashes.filePath(newest)))
                        .startsWith(u"Uncaught " % c.type % u": " % c.text % u"\n\ntime: "))
            << c.text.toStdString();
    }
}

struct ExpectedSample : Failure, ExpectedFailure {
    Presentation present(const Translations&) const override { return {}; }
    QString toString() const override { return QStringLiteral("Sample.expected()"); }
};

// Its text includes the inherited trace, so building that text means resolving the trace.
struct UnexpectedSample : Failure, UnexpectedFailure {
    explicit UnexpectedSample(const platform::Error& error)
        : UnexpectedFailure(error) {}
    Presentation present(const Translations&) const override { return {}; }
    QString toString() const override { return u"Sample.unexpected(stackTrace: "_s % stackTrace.toString() % u')'; }
};

// Records every thread that resolves a trace while it lives.
class ResolvingThreads {
public:
    // The observer can be called from several threads, hence the mutex. It captures this, so the
    // destructor has to clear it; that clears it whichever instance set it, so two instances must
    // not overlap.
    ResolvingThreads() {
        platform::setStackTraceResolvingObserver([this] {
            const std::lock_guard lock(mutex_);
            threads_.push_back(QThread::currentThread());
        });
    }
    ~ResolvingThreads() { platform::setStackTraceResolvingObserver({}); }
    std::vector<QThread*> threads() {
        const std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::vector<QThread*> threads_;
};

TEST_F(LoggingTest, ExpectedFailuresAreLoggedWithoutAStackTrace) {
    const platform::Error grpc = platform::Error::of(GrpcCallError{14, QStringLiteral("down")});
    struct Case {
        const char* name;
        platform::Error error;
        bool traced;
    };
    // An unexpected failure gets no trace when the error it wraps is a core call. The traced case
    // has to stay last: its file line waits for resolving and would hold back the lines after it,
    // which are read at once.
    const Case cases[] = {
        {"core call", grpc, false},
        {"network", platform::Error::of(HttpRequestError{HttpRequestError::Kind::badResponse, u"502"_s}), false},
        {"marked expected", platform::Error::of(ExpectedSample()), false},
        {"unexpected wrapping a core call", platform::Error::of(UnexpectedSample(grpc)), false},
        {"unexpected", platform::Error::of(std::runtime_error("bad state")), true},
    };
    logging.start();
    ASSERT_TRUE(logging.addFile(logPath));
    for (const Case& c : cases) {
        logger.error(QString::fromUtf8(c.name), c.error);
        const LogRecord record = logging.ring().view(std::nullopt, LoggingLevel::all).last();
        EXPECT_EQ(record.stackTrace.has_value(), c.traced) << c.name;
        // The trace must be empty in the error as well as absent from the record, or the file line
        // could still print it.
        EXPECT_EQ(record.error->stackTrace.isEmpty(), !c.traced) << c.name;
        if (!c.traced) {
            const QString line = QString::fromUtf8(logContentOf(logPath)).split(u'\n', Qt::SkipEmptyParts).last();
            EXPECT_TRUE(line.contains(QString::fromUtf8(c.name))) << line.toStdString();
            EXPECT_FALSE(line.contains(u"stackTrace"_s)) << line.toStdString();
        }
    }
    EXPECT_TRUE(logContentOf(logPath).contains("gRPC Error (code: 14, message: down)"));
    // The unexpected one's line waits for its trace, resolved on a worker (slow under load: a generous bound).
    EXPECT_TRUE(testsupport::waitUntil([&] { return logContentOf(logPath).contains("bad state"); }, 60000));
}

TEST_F(LoggingTest, TracesAreResolvedOffTheOwnerThreadAndFileLinesKeepTheirOrder) {
    ResolvingThreads resolving;
    logging.start();
    ASSERT_TRUE(logging.addFile(logPath));
    const platform::Error failure = platform::Error::of(UnexpectedSample(platform::Error::of(std::logic_error("x"))));
    // The first record carries a trace to resolve and the second has none, so if lines were
    // written as soon as they were ready, the second would come out ahead. The ring takes both at
    // once; the file has to hold the second back.
    logger.error(QStringLiteral("first"), failure);
    logger.severe(QStringLiteral("second"));
    EXPECT_EQ(logging.ring().length(), 2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return logContentOf(logPath).contains("second"); }, 60000));
    const QStringList lines = QString::fromUtf8(logContentOf(logPath)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // This source file's name shows up in the line once the trace's frames have been resolved.
    EXPECT_TRUE(lines[0].contains(u"first"_s) && lines[0].contains(u"logging_test.cpp"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u"second"_s));
    const std::vector<QThread*> threads = resolving.threads();
    // An empty list would let the loop below pass without checking anything. The pointers are
    // compared, never dereferenced, as a worker may be gone by now.
    ASSERT_FALSE(threads.empty());
    for (QThread* thread : threads)
        EXPECT_NE(thread, QThread::currentThread());
}

TEST_F(LoggingTest, BlockedCrashFolderLeavesHooksWorking) {
    // A plain file takes the folder's name, so the store can't open. Uncaught errors must still
    // reach the ring, and the call still returns true.
    writeLogFile(dir.filePath(QStringLiteral("app_crashes")), "");
    logging.start();
    EXPECT_FALSE(logging.openCrashStore(dir.path()));
    EXPECT_TRUE(logging.logUncaughtError(platform::Error::of(std::runtime_error("boom")), std::nullopt));
    EXPECT_EQ(logging.ring().length(), 1);
}

// Turns a failure into its text, with an empty string for success, so that waitFor has a plain
// value to return. The arguments are taken by value because the coroutine's frame must own them
// across the suspension.
QCoro::Task<QString> writeAndReport(QString path, QStringList lines) {
    try {
        co_await writeLinesToFile(std::move(path), std::move(lines));
        co_return QString();
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
}

TEST_F(LoggingTest, WriteLinesReplacesTheFile) {
    const QString path = dir.filePath(QStringLiteral("export.log"));
    writeLogFile(path, "older and longer content");
    // The old content is longer than the new, so leftovers would show if the file weren't
    // truncated. Lines are joined by line breaks with none after the last.
    EXPECT_EQ(QCoro::waitFor(writeAndReport(path, {QStringLiteral("a"), QStringLiteral("\u00e9")})), QString());
    EXPECT_EQ(logContentOf(path), "a\n\xc3\xa9");
    // A missing parent folder is an error here, unlike for the log file, whose folder is created
    // on opening.
    EXPECT_NE(QCoro::waitFor(writeAndReport(dir.filePath(QStringLiteral("missing/x.log")), {})), QString());
}

} // namespace
