/*
 * Tests what lies behind the log view, without the page itself. The LogsOverview tests fill the
 * ring, follow the notifier and move the fake clock by one poll interval at a time to see when the
 * shown list changes and which settings survive a restart. The remaining tests take single pieces:
 * the cycle of buffer sizes, the choice of the core's crash file, the list model's row updates and
 * trace resolving, and the geometry and colours of a row.
 */
#include "core/logger/log_path_resolver.h"
#include "core/preferences/preferences.h"
#include "diagnostics_fixture.h"
#include "features/log/model/log_list_model.h"
#include "features/log/notifier/logs_overview_notifier.h"
#include "async/stack_trace_resolving.h"
#include "wait.h"

#include <QSignalSpy>
#include <QThread>

#include <atomic>

namespace {

using namespace diagnostics_test;
using namespace std::chrono_literals;

class LogsOverview : public Fixture {
protected:
    // The callback does nothing; what counts is the subscription, which is held so that the
    // notifier stays in use while the test runs.
    void follow() { following = container->listen(logsOverviewNotifierProvider, [](const LogsOverviewState&) {}); }
    LogsOverviewNotifier& notifier() { return container->notifier(logsOverviewNotifierProvider); }
    LogsOverviewState state() { return container->read(logsOverviewNotifierProvider); }
    // The shown messages in the notifier's order, which the tests compare with the order of
    // logging.
    QStringList messages() {
        QStringList shown;
        for (const LogRecord& record : state().logs)
            shown.append(record.message);
        return shown;
    }
    // Exactly one poll interval, so one call brings one poll.
    void tick() { clock.advance(LogsOverviewNotifier::pollInterval); }

    // A member of the derived class is destroyed before the fixture's container. Tests that mount
    // again have to reset it themselves.
    platform::Subscription following;
};

TEST_F(LogsOverview, followsTheRingEveryPollUnlessPausedOrHidden) {
    log(LoggingLevel::warning, u"app.A"_s, u"first"_s);
    follow();
    // Logged before anyone followed: the first state already reads the ring and does not wait for
    // a poll.
    EXPECT_EQ(messages(), QStringList{u"first"_s});
    log(LoggingLevel::severe, u"app.A"_s, u"second"_s);
    EXPECT_EQ(messages().size(), 1); // not before the next poll
    tick();
    EXPECT_EQ(messages(), (QStringList{u"first"_s, u"second"_s}));

    notifier().pause();
    log(LoggingLevel::severe, u"app.A"_s, u"while paused"_s);
    tick();
    // The poll passed but the paused view kept its two lines; the third waits in the ring.
    EXPECT_EQ(messages().size(), 2);
    EXPECT_TRUE(state().paused);
    notifier().resume();
    // Resuming refreshes by itself, as no tick comes in between.
    EXPECT_EQ(messages().size(), 3);

    notifier().setVisible(false);
    log(LoggingLevel::severe, u"app.A"_s, u"while hidden"_s);
    tick();
    EXPECT_EQ(messages().size(), 3);
    notifier().setVisible(true); // refreshes at once, also while paused
    EXPECT_EQ(messages().size(), 4);

    notifier().pause();
    log(LoggingLevel::severe, u"app.A"_s, u"paused, then filtered"_s);
    notifier().filterText(u"filtered"_s); // filters still refresh a paused view
    EXPECT_EQ(messages(), QStringList{u"paused, then filtered"_s});
    notifier().clear();
    EXPECT_TRUE(state().logs.isEmpty());
}

// Five records over three categories. The level, category and text filters add up, and each change
// shows at once without a tick.
TEST_F(LogsOverview, filtersByCategoryLevelAndCaseSensitiveText) {
    log(LoggingLevel::severe, u"boot.Start"_s, u"boot Error"_s);
    log(LoggingLevel::severe, u"app.Home"_s, u"app error"_s);
    log(LoggingLevel::severe, u"infra.Http"_s, u"infra error"_s);
    log(LoggingLevel::info, u"core.core"_s, u"core info"_s);
    log(LoggingLevel::warning, u"core.service"_s, u"core warning"_s);
    follow();
    EXPECT_EQ(messages().size(), 4); // WARNING and above by default
    run(notifier().filterCategory(LogCategory::app));
    // The app category takes in the infra loggers too, but not boot.
    EXPECT_EQ(messages(), (QStringList{u"app error"_s, u"infra error"_s}));
    run(notifier().filterCategory(LogCategory::core));
    run(notifier().filterLevel(LoggingLevel::info));
    EXPECT_EQ(messages(), (QStringList{u"core info"_s, u"core warning"_s}));
    run(notifier().filterCategory(std::nullopt));
    notifier().filterText(u"error"_s);
    // The level is still info and the category is open again. "boot Error" is missing because its
    // capital E does not match.
    EXPECT_EQ(messages(), (QStringList{u"app error"_s, u"infra error"_s}));
    notifier().filterText(std::nullopt);
    // Without a text, all five records pass the info level set above.
    EXPECT_EQ(messages().size(), 5);
}

TEST_F(LogsOverview, levelCategoryAndCapacityOutliveARestartButTextAndPauseDoNot) {
    follow();
    run(notifier().filterLevel(LoggingLevel::fine));
    run(notifier().filterCategory(LogCategory::core));
    notifier().filterText(u"x"_s);
    notifier().pause();
    run(notifier().setCapacity(2500));
    // The level is stored by its upper-case name and the category by its lower-case one. Changing
    // either form would lose the filters users have already stored.
    EXPECT_EQ(store->getAs<QString>(u"log-filter-level"_s), u"FINE"_s);
    EXPECT_EQ(store->getAs<QString>(u"log-filter-category"_s), u"core"_s);

    // The subscription belongs to the old container, so it is released before mount destroys that
    // container.
    following = {};
    // The same store goes into the new container, so what is found from here on was either stored
    // or is a default.
    mount();
    follow();
    EXPECT_EQ(state().minLevel, LoggingLevel::fine);
    EXPECT_EQ(state().category, LogCategory::core);
    EXPECT_EQ(state().text, QString());
    EXPECT_FALSE(state().paused);
    // The capacity comes back through the preference, which setCapacity wrote as well.
    EXPECT_EQ(container->read(Preferences::logBufferSize), 2500);

    // A stored empty category is all categories; an unknown level name is the default.
    following = {};
    run(store->set(u"log-filter-category"_s, u""_s));
    run(store->set(u"log-filter-level"_s, u"LOUD"_s));
    mount();
    follow();
    EXPECT_EQ(state().category, std::nullopt);
    EXPECT_EQ(state().minLevel, LoggingLevel::warning);
}

// Reducing the capacity trims the ring at once and refreshes the view without a poll: of 0 to 4, a
// capacity of 2 leaves 3 and 4.
TEST_F(LogsOverview, aSmallerCapacityKeepsOnlyTheNewest) {
    for (int i = 0; i < 5; ++i)
        log(LoggingLevel::severe, u"app.A"_s, QString::number(i));
    follow();
    run(notifier().setCapacity(2));
    EXPECT_EQ(messages(), (QStringList{u"3"_s, u"4"_s}));
    EXPECT_EQ(ring.capacity(), 2);
}

TEST(BufferSizes, cycleThroughThreeSizes) {
    // 1000, 2500 and 5000 follow each other in a circle. A size outside the three, such as 1500 or
    // 0, starts again at 1000.
    const std::vector<std::pair<int, int>> cases{{1000, 2500}, {2500, 5000}, {5000, 1000}, {1500, 1000}, {0, 1000}};
    for (const auto& [current, next] : cases)
        EXPECT_EQ(nextBufferSize(current), next) << current;
}

// Builds the folder up step by step, asking again after each change, so that each new file has to
// win over the earlier answer.
TEST(CoreCrashFile, prefersTheNewestFolderWithAGoLogThenANonEmptyCrashReport) {
    QTemporaryDir dir;
    const QDir root(dir.path());
    const LogPathResolver paths(dir.path());
    EXPECT_EQ(paths.coreCrashFile(), std::nullopt);
    // Opening for writing empties an existing file, so a second write to the same name replaces
    // the first.
    const auto write = [&](const QString& relative, const QByteArray& bytes) {
        root.mkpath(QFileInfo(root.filePath(relative)).path());
        QFile file(root.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(u"CrashReport-.log"_s, "");
    EXPECT_EQ(paths.coreCrashFile(), std::nullopt); // empty
    write(u"CrashReport-.log"_s, "panic: x");
    EXPECT_EQ(paths.coreCrashFile(), root.filePath(u"CrashReport-.log"_s));
    write(u"crash_reports/2026-03-01T10-00-00/go.log"_s, "panic: older");
    write(u"crash_reports/2026-03-02T10-00-00/go.log"_s, "panic: newer");
    root.mkpath(u"crash_reports/2026-03-03T10-00-00"_s); // newest, but without go.log
    // The folder of 3 March is passed over for want of a go.log, and the one of 2 March wins over
    // both the older folder and the report in the root.
    EXPECT_EQ(paths.coreCrashFile(), root.filePath(u"crash_reports/2026-03-02T10-00-00/go.log"_s));
    // These are fixed places under the root; the files themselves need not exist yet.
    EXPECT_EQ(paths.appExportFile(), root.filePath(u"app-logs.txt"_s));
    EXPECT_EQ(paths.coreFile(), root.filePath(u"data/box.log"_s));
}

// The message is the sequence number, so a row can be recognised by its text.
LogRecord record(qint64 sequence) {
    return LogRecord{LoggingLevel::info, QString::number(sequence), u"app.A"_s, LogRoot::systemTime(), sequence,
                     std::nullopt, std::nullopt};
}

// Both ends are included: 3 to 8 makes six records.
QList<LogRecord> records(qint64 from, qint64 to) {
    QList<LogRecord> made;
    for (qint64 i = from; i <= to; ++i)
        made.append(record(i));
    return made;
}

// Moving rows keeps the view's scroll position and selection, which a model reset would lose. The
// model therefore compares sequence numbers and announces just the rows that left and the rows
// that came.
TEST(LogListModel, aFullRingMovesRowsInsteadOfResetting) {
    LogListModel model;
    model.setRecords(records(1, 5));
    // The spies are attached after the first filling, so its signals are not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.setRecords(records(3, 8)); // 1 and 2 left the ring, 6 to 8 arrived
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(removed.size(), 1);
    // The signal carries parent, first and last row. Records 1 and 2 were rows 0 and 1, so the
    // last removed row is 1.
    EXPECT_EQ(removed.at(0).at(2).toInt(), 1);
    ASSERT_EQ(inserted.size(), 1);
    // After the removal 3, 4 and 5 are rows 0 to 2, so the new records 6 to 8 go in as rows 3 to
    // 5.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 3);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 5);
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.record(0).sequenceNumber, 3);

    // 20 and 21 have nothing in common with 3 to 8, so there are no rows to keep and the model
    // resets.
    model.setRecords(records(20, 21)); // cleared in between
    EXPECT_EQ(resets.size(), 1);
    // The lists differ by one added row, which could have been an insertion; the false asks for a
    // reset regardless.
    model.setRecords(records(20, 22), false); // another filter: never diffed
    EXPECT_EQ(resets.size(), 2);
    model.setRecords({});
    EXPECT_EQ(model.rowCount(), 0);
}

// Reading a trace's debug information takes a fraction of a second: a row shows its message at once, the trace is
// resolved off the GUI thread, and the row is announced again with its origin.
TEST(LogListModel, aRowsTraceIsResolvedOffTheGuiThread) {
    // Atomic because the observer below runs on the resolving thread while the test reads the
    // values on its own.
    std::atomic<bool> onGuiThread = false;
    std::atomic<int> resolved = 0;
    platform::setStackTraceResolvingObserver([&] {
        // Once true it stays true, so a single call on the GUI thread is enough to fail the test.
        onGuiThread = onGuiThread || QThread::currentThread() == qApp->thread();
        ++resolved;
    });
    LogRecord traced = record(7);
    traced.level = LoggingLevel::severe;
    traced.stackTrace = platform::StackTrace::current();
    LogListModel model;
    // The row without a trace comes first, so the change announced later must name row 1 and not
    // simply the first row.
    model.setRecords({record(6), traced});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The trace is not resolved yet, so the row shows the bare message.
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), u"7"_s);
    EXPECT_TRUE(model.data(model.index(1), LogListModel::LineRole).toString().endsWith(u"] 7"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !changed.isEmpty(); }));
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 1);
    // The row was asked for twice before the trace was ready, yet it was resolved once.
    EXPECT_EQ(resolved, 1);
    EXPECT_FALSE(onGuiThread);
    // The model received a copy of the record, and the result is visible through this one too.
    EXPECT_TRUE(traced.stackTrace->isResolved());
    EXPECT_TRUE(model.data(model.index(1), Qt::DisplayRole).toString().startsWith(u"7"_s));
    // The observer refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    platform::setStackTraceResolvingObserver({});
}

TEST(LogRows, geometryAndLevelColours) {
    const LogRowGeometry row = logRowGeometry(400, 17);
    EXPECT_EQ(row.height, 8 + 17 + 4 + 17 + 8);
    EXPECT_EQ(row.firstLineTop, 8);
    // The top margin of 8, the first line of 17 and the gap of 4 make 29.
    EXPECT_EQ(row.secondLineTop, 29);
    // The divider takes the last pixel row: the height is 54, so it lies at 53.
    EXPECT_EQ(row.dividerY, 53);
    EXPECT_EQ(row.dividerLeft, 16);
    // The divider is inset by 16 on both sides: 400 - 16 = 384.
    EXPECT_EQ(row.dividerRight, 384);
    // Neighbouring levels share a colour, so these compare levels with each other instead of
    // fixing each shade.
    EXPECT_EQ(logLevelColor(300), logLevelColor(400));
    EXPECT_EQ(logLevelColor(500), logLevelColor(700));
    EXPECT_EQ(logLevelColor(900), QColor(0xFF, 0x98, 0x00));
    EXPECT_NE(logLevelColor(1000), logLevelColor(1200));
    // A level without a colour of its own gives no value, which leaves the choice to the caller.
    EXPECT_EQ(logLevelColor(0), std::nullopt);
    EXPECT_EQ(clockTimeOf(LogRoot::systemTime()).size(), 8);
}

} // namespace
