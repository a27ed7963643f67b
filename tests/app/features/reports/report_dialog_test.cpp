/*
 * Walks the report dialog through its pages (trace, write, send) with a fake clock, a fake
 * connection and report services that the test settles by hand. Clicks go through the dialog's
 * real buttons, and results are read from its page, its report state, the checklist and the
 * recorded launches. Two kinds of time are at work: the countdown and the pace of the preparation
 * follow the fake clock, while asynchronous tasks need the event loop, which waitUntil and
 * drainEvents run. The trace session lives in the container, so it outlasts a dialog unless the
 * dialog ends it.
 */
#include "core/theme/widget/material_style.h"
#include "features/crash_report/widget/crash_report_dialog.h"
#include "features/crash_report/widget/report_blocks.h"
#include "features/crash_report/widget/trace_session_view.h"
#include "features/log/data/trace_session_notifier.h"
#include "report_dialog_fixture.h"
#include "screenshots.h"
#include "task_probe.h"
#include "wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using namespace reports_test;
using namespace std::chrono_literals;

class Report : public ::testing::Test {
protected:
    Report() {
        // The tests read page() and click the next page's buttons straight after a click, with no
        // wait for a transition.
        ReportDialog::setAnimationsEnabled(false);
        // These are static and would otherwise keep the values of the test before.
        FakeConnection::connected = false;
        FakeConnection::toggles = 0;
        container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWith(appInfoProvider, [] { return std::make_unique<FixedAppInfo>(); }),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWith(connectionNotifierProvider, [] { return std::make_unique<FakeConnection>(); }),
            platform::overrideWithValue(reportServicesProvider, std::shared_ptr<ReportServices>(services)),
            platform::overrideWithValue(platform::urlLauncherProvider, std::shared_ptr<platform::UrlLauncher>(launcher)),
            platform::overrideWithValue(installKindProvider, InstallKind::linuxDeb), englishTexts()});
        // Texts and the connection are loaded before a dialog is built, as in the running app.
        auto texts = testsupport::probe(container->future(translationsProvider));
        EXPECT_TRUE(testsupport::waitUntil([&] { return texts->done; }));
        auto status = testsupport::probe(container->future(connectionNotifierProvider));
        EXPECT_TRUE(testsupport::waitUntil([&] { return status->done; }));
    }
    ~Report() override { testsupport::applyTestTheme(false); }

    // The width is a parameter because the pictures are taken at a normal and a narrow size. The
    // caller owns the dialog, and destroying it is part of several tests.
    std::unique_ptr<ReportDialog> open(ReportDialogConfig config = {}, int width = 560) {
        auto dialog = std::make_unique<ReportDialog>(std::move(config), *container, nullptr);
        dialog->resize(width, 760);
        dialog->show();
        return dialog;
    }
    template <typename W> static W* child(QWidget* dialog, const char* name) {
        return dialog->findChild<W*>(QString::fromLatin1(name));
    }
    // A failed ASSERT leaves only this helper, not the calling test, so the message names the
    // button and the page to make the first failure readable.
    static void click(QWidget* dialog, const char* name) {
        auto* button = child<QAbstractButton>(dialog, name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible() && button->isEnabled())
            << name << " visible " << button->isVisible() << " enabled " << button->isEnabled() << " page "
            << static_cast<ReportDialog*>(dialog)->page().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Clicks the visible, enabled button of that name on the send page's step.
    static void clickStep(QWidget* dialog, const char* step, const char* name) {
        auto* tile = child<QWidget>(dialog, step);
        ASSERT_NE(tile, nullptr);
        // A step may hold more than one button of the same name, so the first that can really be
        // clicked is taken rather than the first found.
        for (auto* button : tile->findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (button->isVisible() && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        FAIL() << "no enabled " << name << " on " << step;
    }
    // Starts a session without the dialog, for tests that need one already running when the dialog
    // opens.
    void startTrace() {
        auto started = testsupport::probe(container->notifier(traceSessionProvider).start());
        ASSERT_TRUE(testsupport::waitUntil([&] { return started->done; }));
    }
    void snap(QWidget* dialog, const QString& name) {
        testsupport::readyForPicture(dialog);
        testsupport::saveScreenshot(dialog, name);
    }

    // The container holds a plain pointer to this clock. The clock is declared first and the
    // container last, so the container is destroyed before the clock and the shared fakes.
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    std::shared_ptr<FakeReportServices> services = std::make_shared<FakeReportServices>();
    std::shared_ptr<testsupport::RecordingLauncher> launcher = std::make_shared<testsupport::RecordingLauncher>();
    std::unique_ptr<platform::ProviderContainer> container;
};

TEST_F(Report, theTracePageOffersASessionOnlyWhenNoneRuns) {
    auto dialog = open();
    EXPECT_EQ(dialog->page(), u"trace"_s);
    auto* view = child<TraceSessionView>(dialog.get(), "traceSessionView");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(child<QWidget>(dialog.get(), "privacy")->isVisible());
    click(dialog.get(), "startTrace");
    // The session starts asynchronously; the Got it button appearing is the sign that the page has
    // switched to the running view.
    ASSERT_TRUE(testsupport::waitUntil([&] { return child<QAbstractButton>(dialog.get(), "gotIt")->isVisible(); }));
    // Still the trace page, now with the countdown, which ticks each second.
    EXPECT_EQ(dialog->page(), u"trace"_s);
    // At 600 ms the first full second has not passed, so 10:00 stands; another 400 ms makes
    // exactly one second and gives 9:59.
    clock.advance(600ms);
    EXPECT_EQ(view->countdownText(), u"10:00"_s);
    clock.advance(400ms);
    EXPECT_EQ(view->countdownText(), u"9:59"_s);
    EXPECT_LT(view->ringValue(), 1.0);
    EXPECT_FALSE(child<QWidget>(dialog.get(), "privacy")->isVisible());
    // Disconnected: step 2 offers Connect, which connects and closes.
    auto* connectButton = child<QAbstractButton>(dialog.get(), "connect");
    EXPECT_TRUE(connectButton->isVisible());
    snap(dialog.get(), u"report-trace-running-light"_s);
    QTest::mouseClick(connectButton, Qt::LeftButton);
    // One toggle shows that Connect was passed on; the fake still reports Disconnected.
    EXPECT_EQ(FakeConnection::toggles, 1);
    EXPECT_FALSE(dialog->isVisible());

    // Opened again while the session runs: the write page with the banner.
    auto again = open();
    // The trace page is skipped, since there is no session to offer while one runs.
    EXPECT_EQ(again->page(), u"write"_s);
    auto* banner = child<TraceSessionBanner>(again.get(), "traceBanner");
    ASSERT_TRUE(banner && banner->isVisible());
    // Only the start is compared, as the rest of the title is not fixed here.
    EXPECT_TRUE(banner->titleText().startsWith(u"Detailed logging · "_s));
    // Closing from the write page leaves the session running.
    click(again.get(), "dismiss");
    again.reset();
    // The dialog is gone by now, so a session still present in the container shows that neither
    // dismissing nor destroying it stopped the trace. No report had been prepared.
    EXPECT_TRUE(container->read(traceSessionProvider).has_value());
}

TEST_F(Report, theCrashVariantShowsItsCrashAndNoTrace) {
    ReportDialogConfig crash;
    crash.crashVariant = true;
    crash.offerTrace = false;
    startTrace();
    {
        // A session is running and would bring up the banner in the ordinary dialog; the crash
        // variant must hide it.
        auto dialog = open(crash);
        EXPECT_EQ(dialog->page(), u"write"_s);
        EXPECT_FALSE(child<QWidget>(dialog.get(), "traceBanner")->isVisible());
        // No crash has been set in the config yet, so the box is not built at all, as opposed to
        // being hidden.
        EXPECT_EQ(child<QWidget>(dialog.get(), "crashBox"), nullptr);
    }
    crash.crashName = u"2026-12-16T10-00-00"_s;
    // The excerpt's first field repeats the first line of the second, which is why the details
    // below are expected without it.
    crash.crash = CrashExcerpt{u"panic: runtime error: invalid memory address"_s,
                               u"panic: runtime error: invalid memory address\n\ngoroutine 1 [running]:\nmain.main()"_s};
    auto dialog = open(crash);
    auto* box = child<report_blocks::CrashBox>(dialog.get(), "crashBox");
    ASSERT_NE(box, nullptr);
    auto* details = child<QPlainTextEdit>(dialog.get(), "details");
    EXPECT_FALSE(details->isVisible());
    click(dialog.get(), "toggle");
    EXPECT_TRUE(details->isVisible());
    // The headline and the blank line after it are left out, so the text begins at "goroutine 1".
    EXPECT_EQ(details->toPlainText(), u"goroutine 1 [running]:\nmain.main()"_s);
    EXPECT_EQ(child<QAbstractButton>(dialog.get(), "toggle")->text(), u"Show less"_s);
}

TEST_F(Report, preparationKeepsItsPaceAndDropsOldResults) {
    auto dialog = open();
    // Skip leads from the trace page to the write page without starting a session.
    click(dialog.get(), "skip");
    child<QPlainTextEdit>(dialog.get(), "description")->setPlainText(u"It drops every hour"_s);
    click(dialog.get(), "continue");
    EXPECT_EQ(dialog->page(), u"send"_s);
    // The page changes at once but the preparation is started asynchronously, hence the wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return services->preparations.size() == 1; }));
    EXPECT_EQ(services->preparations[0].description, u"It drops every hour"_s);

    // Back, then Continue: the first preparation's outcome is never shown.
    click(dialog.get(), "back");
    EXPECT_EQ(dialog->page(), u"write"_s);
    click(dialog.get(), "continue");
    ASSERT_TRUE(testsupport::waitUntil([&] { return services->preparations.size() == 2; }));
    *services->preparations[0].result = PreparedReport{true, u"/tmp/first.zip"_s};
    // Waits until the fake has really handed over the outcome; checking sooner would pass merely
    // because nothing had arrived yet.
    ASSERT_TRUE(testsupport::waitUntil([&] { return *services->preparations[0].ended; }));
    // 1000 ms is past the 920 ms minimum, so the pace cannot be what hides the first result. The
    // second preparation is still pending, so nothing may count as prepared.
    clock.advance(1000ms);
    testsupport::drainEvents();
    EXPECT_FALSE(dialog->reportState().prepared);

    // A preparation that fails after 100 ms shows the failed card only after 920 ms.
    click(dialog.get(), "back");
    click(dialog.get(), "continue");
    ASSERT_TRUE(testsupport::waitUntil([&] { return services->preparations.size() == 3; }));
    *services->preparations[2].fail = true;
    clock.advance(100ms);
    // The failure has arrived while the clock stands at 100 ms, so the empty error below is due to
    // the pace alone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return *services->preparations[2].ended; }));
    testsupport::drainEvents();
    EXPECT_FALSE(dialog->reportState().prepareError);
    // 100 ms and 820 ms make exactly the 920 ms after which the outcome may be shown.
    clock.advance(820ms);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(dialog->reportState().prepareError); }));
    EXPECT_EQ(child<QLabel>(dialog.get(), "cardText")->text(), u"Could not prepare the report. Go back and try again."_s);
    // The second preparation, still running, is never shown.
    *services->preparations[1].result = PreparedReport{true, u"/tmp/second.zip"_s};
    // The second preparation now succeeds after the third has failed; its late result must not
    // replace the failure.
    ASSERT_TRUE(testsupport::waitUntil([&] { return *services->preparations[1].ended; }));
    testsupport::drainEvents();
    EXPECT_FALSE(dialog->reportState().prepared);
    // Without a prepared report there is nothing to save, so the button stays disabled.
    EXPECT_FALSE(child<QWidget>(dialog.get(), "sendStep1")->findChild<QPushButton*>(u"save"_s)->isEnabled());
}

TEST_F(Report, theReportIsSavedAndHandedOver) {
    for (const bool dark : {false, true}) {
        testsupport::applyTestTheme(dark);
        // Two themes at two widths give four passes, each with a picture of the write page, the
        // preparation and the send page.
        for (const int width : {560, 420}) {
            // Each dialog that prepared a report ends the session as it closes: a new one for each picture.
            startTrace();
            auto dialog = open({}, width);
            snap(dialog.get(), u"report-write-%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
            click(dialog.get(), "continue");
            // The list is cleared in each pass, so a non-empty list here means this dialog's own
            // preparation.
            ASSERT_TRUE(testsupport::waitUntil([&] { return !services->preparations.empty(); }));
            snap(dialog.get(), u"report-preparing-%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
            *services->preparations.back().result = PreparedReport{true, u"/tmp/quillmarsh-report.zip"_s};
            // The waiting coroutine keeps its own shared pointers, so clearing the list does not
            // lose the result just set.
            services->preparations.clear();
            clock.advance(1000ms);
            ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->reportState().prepared.has_value(); }));
            // The checklist moves on by ticks, not by itself; these bring its steps up to date
            // before the picture.
            for (int i = 0; i < 3; ++i)
                dialog->checklist()->tick();
            snap(dialog.get(), u"report-send-%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
            // Destroys the dialog before the next pass, so that its end of the session cannot hit
            // the one started there.
            dialog.reset();
        }
    }
    testsupport::applyTestTheme(false);

    startTrace();
    auto dialog = open();
    click(dialog.get(), "continue");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !services->preparations.empty(); }));
    // A reference into the vector: it holds only as long as no further preparation is added, and
    // none is in the rest of this test.
    auto& pending = services->preparations.back();
    // The privacy step shows done only once the entries were scrubbed.
    for (int i = 0; i < 3; ++i)
        dialog->checklist()->tick();
    // The ticks alone do not complete the step, since the scrubbing has not been reported.
    EXPECT_EQ(dialog->checklist()->stateOf(0), StepState::working);
    // Calls the callback the dialog gave to prepare(). The step changes with the next tick, not
    // with the call itself.
    pending.onScrubbed();
    dialog->checklist()->tick();
    EXPECT_EQ(dialog->checklist()->stateOf(0), StepState::done);
    EXPECT_EQ(dialog->checklist()->stateOf(1), StepState::working);
    *pending.result = PreparedReport{false, u"/tmp/quillmarsh-report.zip"_s};
    clock.advance(1000ms);
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->reportState().prepared.has_value(); }));
    dialog->checklist()->tick();
    // The result's false says the archive is not encrypted. The report still counts as prepared,
    // but this step ends as failed with its own label.
    EXPECT_EQ(dialog->checklist()->stateOf(1), StepState::failed);
    EXPECT_EQ(dialog->checklist()->labelOf(1), u"Logs are not encrypted"_s);

    // Open stays disabled until the report is saved.
    EXPECT_FALSE(child<QWidget>(dialog.get(), "sendStep2")->findChild<QPushButton*>(u"open"_s)->isEnabled());
    clickStep(dialog.get(), "sendStep1", "save");
    // The fake answers true, and that answer is what marks the report as saved and enables the
    // next step.
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->reportState().saved; }));
    EXPECT_EQ(services->saved, QStringList{u"/tmp/quillmarsh-report.zip"_s});
    clickStep(dialog.get(), "sendStep2", "open");
    ASSERT_TRUE(testsupport::waitUntil([&] { return launcher->opened.size() == 1; }));
    // Only the fixed part of the link is compared; what follows "start=" is left open.
    EXPECT_TRUE(launcher->opened[0].toString().startsWith(u"https://t.me/quillmarsh_bot?start="_s));
    // The channel is recorded after the launcher has been called, so it needs a wait of its own.
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->reportState().opened.contains(ReportChannel::telegram); }));

    // Another destination keeps the saved step; GitHub's link carries the description.
    QTest::mouseClick(child<QAbstractButton>(dialog.get(), "destination2"), Qt::LeftButton);
    EXPECT_EQ(dialog->reportState().channel, ReportChannel::github);
    // This works without saving again, which shows that the saved step survived the change of
    // destination.
    clickStep(dialog.get(), "sendStep2", "open");
    ASSERT_TRUE(testsupport::waitUntil([&] { return launcher->opened.size() == 2; }));
    // The fully encoded form keeps the brackets of "[Bug]" as %5B and %5D, so the comparison does
    // not depend on how a URL is prettified.
    EXPECT_TRUE(launcher->opened[1].toString(QUrl::FullyEncoded).contains(u"title=%5BBug%5D"_s));

    // Local only: an unencrypted archive offers no unencrypted copy.
    QTest::mouseClick(child<QAbstractButton>(dialog.get(), "destination3"), Qt::LeftButton);
    EXPECT_EQ(child<QWidget>(dialog.get(), "sendStep1")->findChild<QPushButton*>(u"saveUnencrypted"_s), nullptr);

    // Done after a prepared report ends the trace session.
    click(dialog.get(), "done");
    dialog.reset();
    // The session is ended asynchronously and in the container, so it is awaited there after the
    // dialog has been destroyed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !container->read(traceSessionProvider).has_value(); }));
}

} // namespace
