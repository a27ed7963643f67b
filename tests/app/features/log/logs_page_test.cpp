/*
 * Tests the log page and its sheets as real widgets over the fixture's container, with the save
 * dialog and the clipboard replaced by objects the test controls. LogsScreen mounts a second time
 * to bring these two in, fills the ring with flood, opens the page and moves its polling on by
 * hand. The tests cover following the end of the list, the filter bar, exporting, copying and
 * sharing, and the last one saves pictures in both themes. Widgets are found by object name, so
 * those names are part of what is tested.
 */
#include "core/logger/log_path_resolver_provider.h"
#include "core/preferences/preferences.h"
#include "diagnostics_fixture.h"
#include "features/log/data/log_export.h"
#include "features/log/widget/log_filter_bar.h"
#include "features/log/widget/logs_page.h"
#include "features/log/widget/logs_share_modals.h"
#include "plugins/clipboard.h"
#include "plugins/file_dialogs.h"
#include "screenshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <array>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

namespace {

using namespace diagnostics_test;
using namespace std::chrono_literals;

// Stands in for the save dialog. The answer is whatever path holds at the time, with no value
// meaning that the user cancelled, and the suggested name is kept for the test to check.
class ChosenPath final : public platform::FileDialogs {
public:
    std::optional<QString> path;
    QCoro::Task<std::optional<QString>> saveFile(platform::SaveFileRequest request) override {
        suggested = request.suggestedName;
        const std::optional<QString> chosen = path; // a copy: the member stays for later asks
        co_return chosen;
    }
    QCoro::Task<QStringList> openFiles(platform::OpenFileRequest) override { co_return {}; }
    QString suggested;
};

// Holds the text in memory, where no value means that nothing was ever put there. With refuse set
// it throws as a clipboard does that will not take the content, and keeps what it had.
class MemoryClipboard final : public platform::Clipboard {
public:
    std::optional<QString> stored;
    bool refuse = false;
    QCoro::Task<std::optional<QString>> text() override { co_return stored; }
    QCoro::Task<void> setText(QString text) override {
        if (refuse)
            throw platform::ClipboardRefusedError("too large");
        stored = std::move(text);
        co_return;
    }
};

class LogsScreen : public Fixture {
protected:
    void SetUp() override {
        // The base constructor has already mounted once, but the dialogs and clipboard members did
        // not exist then, so they can be passed in from here at the earliest.
        mount({platform::overrideWithValue(platform::fileDialogsProvider, std::shared_ptr<platform::FileDialogs>(dialogs)),
               platform::overrideWithValue(platform::clipboardProvider, std::shared_ptr<platform::Clipboard>(clipboard))});
    }
    // Writes lines with changing levels and loggers. Five levels against four loggers means that
    // each pairing comes up once in 20 lines. The times run from 40 to 339 ms and then start over.
    void flood(int lines) {
        static const std::array<LoggingLevel, 5> levels{LoggingLevel::finest, LoggingLevel::fine, LoggingLevel::info,
                                                        LoggingLevel::warning, LoggingLevel::severe};
        static const std::array<const char*, 4> loggers{"core.core", "app.ConnectionNotifier", "boot.Start",
                                                        "infra.HttpClient"};
        for (int i = 0; i < lines; ++i)
            log(levels[static_cast<std::size_t>(i) % levels.size()], QString::fromLatin1(loggers[static_cast<std::size_t>(i) % 4]),
                u"outbound %1 answered in %2 ms after the url test of the selector group"_s.arg(i).arg(40 + i % 300));
    }
    // Waits until the window is really shown, since layout and scroll ranges are not settled
    // before that.
    std::unique_ptr<LogsPage> open(QSize size = {900, 640}) {
        auto page = std::make_unique<LogsPage>(*container);
        page->resize(size);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return page;
    }
    // Advancing the clock triggers the poll. The events are processed twice so that work queued
    // during the first round is carried out in the second.
    void poll() {
        clock.advance(LogsOverviewNotifier::pollInterval);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QStringList toasts() const {
        QStringList texts;
        for (const auto& [type, text] : messenger.toasts)
            texts.append(text);
        return texts;
    }

    std::shared_ptr<ChosenPath> dialogs = std::make_shared<ChosenPath>();
    std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
};

// The view follows new lines while it is less than followDistance from the end. Scrolling further
// away stops that, and coming back starts it again.
TEST_F(LogsScreen, followsNewLinesUntilScrolledAwayAndAgainNearTheEnd) {
    // Stored before the page opens, so the notifier starts with the lowest level and each flooded
    // line counts as a row.
    run(store->set(u"log-filter-level"_s, u"FINEST"_s));
    flood(300);
    auto page = open();
    QScrollBar* bar = page->list()->verticalScrollBar();
    // The scroll range appears with the layout, so the wait asks for a real range as well as for
    // its end; 0 of 0 would pass otherwise.
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    EXPECT_TRUE(page->following());

    flood(50);
    poll();
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar->value() == bar->maximum(); }));
    EXPECT_EQ(page->list()->model()->rowCount(), 350);

    // The limit itself is already too far: following needs a distance below it, as the step to 23
    // further down shows.
    bar->setValue(bar->maximum() - LogsPage::followDistance); // 24 away: no longer following
    EXPECT_FALSE(page->following());
    const int kept = bar->value();
    flood(50);
    poll();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->list()->model()->rowCount() == 400; }));
    // Lets pending events run, so a late jump to the end would show in the next check.
    testsupport::drainEvents();
    EXPECT_EQ(bar->value(), kept);
    EXPECT_LT(bar->value(), bar->maximum());

    bar->setValue(bar->maximum() - LogsPage::followDistance + 1); // within 24 again
    EXPECT_TRUE(page->following());
    flood(10);
    poll();
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar->value() == bar->maximum(); }));
}

// The empty text replaces the list alone. The search field and the chips stay, or a filter that
// hides everything could not be undone.
TEST_F(LogsScreen, anEmptyViewSaysSoAndKeepsItsFilters) {
    auto page = open();
    auto* body = page->findChild<QStackedWidget*>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->currentWidget()->objectName(), u"logsEmpty"_s);
    EXPECT_NE(page->findChild<QLineEdit*>(u"logSearch"_s), nullptr);
    EXPECT_NE(page->findChild<QWidget*>(u"coreLevelChip"_s), nullptr);
    EXPECT_NE(page->findChild<QWidget*>(u"fullReport"_s), nullptr);
    // Severe, so that it passes the default level of warning.
    log(LoggingLevel::severe, u"app.A"_s, u"something failed"_s);
    poll();
    EXPECT_EQ(body->currentWidget()->objectName(), u"logList"_s);
}

TEST_F(LogsScreen, theBufferChipCyclesAndThePauseButtonToggles) {
    auto page = open();
    auto* buffer = page->findChild<QPushButton*>(u"bufferChip"_s);
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->text().endsWith(u"1000"_s));
    buffer->click();
    // The new size is stored asynchronously and the label follows afterwards, hence the wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return buffer->text().endsWith(u"2500"_s); }));
    EXPECT_EQ(ring.capacity(), 2500);
    auto* pause = page->findChild<QAbstractButton*>(u"pause"_s);
    EXPECT_EQ(pause->toolTip(), u"Pause"_s);
    pause->click();
    // The tooltip names what the next click does, so it changes together with the state.
    EXPECT_EQ(pause->toolTip(), u"Resume"_s);
    EXPECT_TRUE(container->read(logsOverviewNotifierProvider).paused);
}

TEST_F(LogsScreen, exportingWritesTheLinesAndAFailedWriteIsAToastNotACrash) {
    log(LoggingLevel::severe, u"app.A"_s, u"one"_s);
    log(LoggingLevel::severe, u"app.A"_s, u"two"_s);
    // Taken from the ring without filters, as the export gets its lines handed over and does not
    // look at the page.
    const QList<LogRecord> lines = ring.view(std::nullopt, LoggingLevel::all);
    dialogs->path = QDir(dir.path()).filePath(u"saved.txt"_s);
    // The lines are first written to the export file in the working folder and then copied to the
    // chosen place, so either step can fail. The cases below take them one by one.
    EXPECT_TRUE(run(exportLogLines(*container, lines)));
    EXPECT_EQ(dialogs->suggested, u"app-logs.txt"_s);
    QFile saved(*dialogs->path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), logLinesOf(lines));
    EXPECT_EQ(toasts(), QStringList{u"File saved"_s});

    // A second export replaces the file, never appends.
    EXPECT_TRUE(run(exportLogLines(*container, lines.mid(0, 1))));
    // The export file in the working folder is checked here, not the saved copy, because it is
    // reused by each export.
    QFile exported(QDir(workingDir()).filePath(u"app-logs.txt"_s));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(exported.readAll()), logLinesOf(lines.mid(0, 1)));
    // Closed before it is removed, as an open file cannot be deleted on every platform.
    exported.close();

    // The export file cannot be written (a folder stands in its place).
    QFile::remove(exported.fileName());
    QDir().mkpath(exported.fileName());
    // Cleared so that the check below sees the toast of this export alone.
    messenger.toasts.clear();
    EXPECT_FALSE(run(exportLogLines(*container, lines)));
    EXPECT_EQ(toasts(), QStringList{u"Could not save the file"_s});

    // The chosen place cannot take the copy (its folder is missing): logged, the error toast, nothing half-written.
    messenger.toasts.clear();
    writeFile(u"app.log"_s, "SEVERE one");
    // The parent folder does not exist and saving does not create it, so the copy fails.
    dialogs->path = QDir(dir.path()).filePath(u"missing/saved.txt"_s);
    EXPECT_FALSE(run(saveFileAs(*container, QDir(workingDir()).filePath(u"app.log"_s))));
    EXPECT_EQ(toasts(), QStringList{u"Could not save the file"_s});
    EXPECT_FALSE(QFileInfo::exists(*dialogs->path));

    // Cancelling the save dialog: false, no toast.
    messenger.toasts.clear();
    // No path is how ChosenPath plays a cancelled dialog. Cancelling is the user's own choice, so
    // it is not reported as an error.
    dialogs->path.reset();
    EXPECT_FALSE(run(saveFileAs(*container, QDir(workingDir()).filePath(u"app.log"_s))));
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(LogsScreen, copyingPutsTheLinesOnTheClipboardOrPointsToTheExport) {
    run(copyLogLines(*container, {}));
    // An empty list is still copied: the clipboard now holds an empty text, where it held no value
    // before.
    EXPECT_EQ(clipboard->stored, QString());
    EXPECT_EQ(toasts(), QStringList{u"Copied to clipboard"_s});
    clipboard->refuse = true;
    messenger.toasts.clear();
    log(LoggingLevel::severe, u"app.A"_s, u"one"_s);
    // The refusal is caught within copyLogLines and turned into a hint, so run has nothing to
    // rethrow.
    run(copyLogLines(*container, ring.view(std::nullopt, LoggingLevel::all)));
    EXPECT_EQ(toasts(), QStringList{u"Content too large. Export to a file instead."_s});
}

// The sheet starts from the same default level as the page, but its filter stays its own and is
// neither shared nor stored.
TEST_F(LogsScreen, theRecentSheetFiltersItsOwnCopyOnly) {
    log(LoggingLevel::severe, u"app.A"_s, u"error"_s);
    log(LoggingLevel::info, u"app.A"_s, u"info"_s);
    auto page = open();
    LogsRecentModal sheet(*container);
    auto* count = sheet.findChild<QLabel*>(u"linesMatch"_s);
    // The info line is below the default level of warning, so one of the two lines matches.
    EXPECT_EQ(count->text(), u"1 lines match"_s);
    auto* filters = sheet.findChild<LogFilterBar*>();
    // Emitted directly on the sheet's own filter bar, as if the user had picked the level there.
    Q_EMIT filters->levelChosen(LoggingLevel::info);
    EXPECT_EQ(count->text(), u"2 lines match"_s);
    EXPECT_EQ(container->read(logsOverviewNotifierProvider).minLevel, LoggingLevel::warning);
    // Nothing was stored either, so the next start is not affected by what was chosen in the
    // sheet.
    EXPECT_FALSE(store->get(u"log-filter-level"_s).has_value());
}

TEST_F(LogsScreen, theShareSheetOffersOnlyFilesThatHaveContent) {
    const LogPathResolver paths = *container->read(logPathResolverProvider).valueOrNull();
    // Both files exist but are empty, which has to count the same as being absent.
    writeFile(u"app.log"_s, "");
    writeFile(u"crash_reports/2026-03-02T10-00-00/go.log"_s, "");
    {
        const LogsShareModalArgs files = logFilesWithContent(paths);
        EXPECT_FALSE(files.appLog || files.coreLog || files.coreCrash);
        LogsShareModal sheet(*container, files);
        // Recent logs and diagnostics do not depend on a file, so they are offered even now.
        EXPECT_NE(sheet.findChild<QWidget*>(u"recentLogs"_s), nullptr);
        EXPECT_NE(sheet.findChild<QWidget*>(u"diagnostics"_s), nullptr);
        EXPECT_EQ(sheet.findChild<QWidget*>(u"errorLog"_s), nullptr);
        EXPECT_EQ(sheet.findChild<QWidget*>(u"coreLog"_s), nullptr);
        EXPECT_EQ(sheet.findChild<QWidget*>(u"coreCrash"_s), nullptr);
    }
    writeFile(u"app.log"_s, "SEVERE");
    writeFile(u"data/box.log"_s, "core");
    writeFile(u"crash_reports/2026-03-02T10-00-00/go.log"_s, "panic: x");
    // Asked again because the answer is a snapshot: the earlier one does not learn of the content
    // written since.
    const LogsShareModalArgs files = logFilesWithContent(paths);
    EXPECT_EQ(files.coreCrash, QDir(workingDir()).filePath(u"crash_reports/2026-03-02T10-00-00/go.log"_s));
    LogsShareModal sheet(*container, files);
    EXPECT_NE(sheet.findChild<QWidget*>(u"errorLog"_s), nullptr);
    EXPECT_NE(sheet.findChild<QWidget*>(u"coreLog"_s), nullptr);
    EXPECT_NE(sheet.findChild<QWidget*>(u"coreCrash"_s), nullptr);
}

// Saves the page in both themes and two widths, filtered and unfiltered, then right to left, and
// both sheets. Apart from the waits for rows there is nothing to compare; the pictures are for
// looking at.
TEST_F(LogsScreen, savesPictures) {
    run(store->set(u"log-filter-level"_s, u"FINEST"_s));
    writeFile(u"app.log"_s, "SEVERE");
    writeFile(u"data/box.log"_s, "core");
    writeFile(u"crash_reports/2026-03-02T10-00-00/go.log"_s, "panic: x");
    // The default buffer of 1000 lines would drop most of the 5000 that follow.
    ring.setCapacity(LogRing::maxCapacity);
    flood(5000);
    for (const bool dark : {false, true}) {
        testsupport::applyTestTheme(dark);
        const QString theme = dark ? u"dark"_s : u"light"_s;
        for (const QSize size : {QSize(1000, 640), QSize(420, 760)}) {
            auto page = open(size);
            ASSERT_TRUE(testsupport::waitUntil([&] { return page->list()->model()->rowCount() > 0; }));
            testsupport::readyForPicture(page.get());
            const QString width = size.width() > 600 ? u"wide"_s : u"narrow"_s;
            testsupport::saveScreenshot(page.get(), u"logs_flood_%1_%2"_s.arg(theme, width));
            const int all = page->list()->model()->rowCount();
            // Times run from 40 to 339, so just 40 to 49 begin with a 4: ten lines in each 300
            // stay.
            page->findChild<QLineEdit*>(u"logSearch"_s)->setText(u"answered in 4"_s);
            // The filter reaches the list with a delay, so the picture waits until rows have gone.
            ASSERT_TRUE(testsupport::waitUntil([&] { return page->list()->model()->rowCount() < all; }));
            testsupport::readyForPicture(page.get());
            testsupport::saveScreenshot(page.get(), u"logs_filtered_%1_%2"_s.arg(theme, width));
            // The text filter is held by the notifier and not by the page, so it is cleared for
            // the page opened next.
            page->findChild<QLineEdit*>(u"logSearch"_s)->clear();
        }
        // The direction applies to the whole application. The page is opened afterwards so that it
        // is laid out from right to left from the start, and the direction is set back before the
        // sheets.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        {
            auto page = open(QSize(1000, 640));
            ASSERT_TRUE(testsupport::waitUntil([&] { return page->list()->model()->rowCount() > 0; }));
            testsupport::readyForPicture(page.get());
            testsupport::saveScreenshot(page.get(), u"logs_flood_%1_rtl"_s.arg(theme));
        }
        QApplication::setLayoutDirection(Qt::LeftToRight);
        LogsRecentModal recent(*container);
        recent.resize(560, 260);
        recent.show();
        testsupport::readyForPicture(&recent);
        testsupport::saveScreenshot(&recent, u"logs_recent_sheet_%1"_s.arg(theme));
        // The three files written at the start have content, so the sheet shows all its entries in
        // the picture.
        LogsShareModal share(*container, logFilesWithContent(*container->read(logPathResolverProvider).valueOrNull()));
        share.resize(560, 420);
        share.show();
        testsupport::readyForPicture(&share);
        testsupport::saveScreenshot(&share, u"logs_share_sheet_%1"_s.arg(theme));
    }
    // The theme is global too, so the light one is put back for the tests that follow.
    testsupport::applyTestTheme(false);
}

} // namespace
