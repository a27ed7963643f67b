/*
 * Leads the user from an optional trace session over a description to the send page, where the
 * diagnostics are prepared. The constructor builds the three pages and the buttons once; showPage
 * then derives the current page, the banner and the visible buttons from offer_, traceRunning_ and
 * state_, so a handler changes one of these and calls it. Changes of the trace session and of the
 * connection arrive through two container subscriptions. prepare starts a detached coroutine that
 * may outlive the dialog and hands its results back under the number it got from state_.
 */
#include "features/crash_report/widget/crash_report_dialog.h"

#include "async/delay.h"
#include "async/detached.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "core/utils/clock_provider.h"
#include "core/widget/progress_ring.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/crash_report/widget/report_blocks.h"
#include "features/crash_report/widget/report_style.h"
#include "features/crash_report/widget/trace_session_view.h"
#include "features/log/data/trace_session_notifier.h"
#include "gen/translations.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// One switch for the whole process, not per dialog: setAnimationsEnabled changes it for dialogs
// already open too.
bool animationsOn = true;
constexpr int descriptionLimit = 2000;
constexpr int pageWidth = 480;

// The page fades in over 280 ms as it comes.
void fadeIn(QWidget* page) {
    if (!animationsOn)
        return;
    // The page takes ownership of the effect, while the animation is a child of the page and
    // deletes itself when it stops.
    auto* effect = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", page);
    fade->setDuration(280);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // Taking the effect off also deletes it. Left in place, it would keep the page rendering
    // through an offscreen pixmap for no visible gain.
    QObject::connect(fade, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

void ReportDialog::setAnimationsEnabled(bool enabled) {
    animationsOn = enabled;
    ProgressRing::setAnimationsEnabled(enabled);
}

ReportDialog::ReportDialog(ReportDialogConfig config, platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent)
    , AppLogger(QStringLiteral("ReportDialog"))
    , container_(container)
    , texts_(dialog_support::textsOf(container))
    , config_(std::move(config)) {
    setObjectName(config_.crashVariant ? QStringLiteral("crashReportDialog") : QStringLiteral("reportProblemDialog"));
    const auto& t = texts_->dialogs().crashReport();
    // Computed once: the trace page is offered only when no session runs as the dialog opens.
    offer_ = config_.offerTrace && !container.read(traceSessionProvider).has_value();
    DialogFrame frame(this, config_.crashVariant ? t.title() : t.problemTitle(),
                      config_.crashVariant ? Glyph::bugReport : Glyph::report);

    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("pages"));
    trace_ = tracePage();
    write_ = writePage();
    send_ = sendPage();
    // trace_ goes in first and so is the stack's current page from the start. The first showPage
    // therefore switches, and fades, only if no trace is offered.
    for (auto* page : {trace_, write_, send_})
        pages_->addWidget(page);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(pages_);
    // The extra 8 px match the right margin of the pages, which leaves the vertical scroll bar
    // room beside the content. With the horizontal bar off, anything wider than this would be cut.
    scroll->setFixedWidth(pageWidth + 8);
    scroll->setMinimumHeight(360);
    scroll->viewport()->setAutoFillBackground(false);
    pages_->setAutoFillBackground(false);
    frame.addBody(scroll, false, pageWidth, pageWidth + 8);

    const auto& trace = t.trace();
    // The buttons of all the pages share one row and exist from here on; showPage picks the
    // visible ones. A new button needs its rule there as well.
    skip_ = frame.addButton(trace.skip(), material::Kind::text, QStringLiteral("skip"));
    start_ = material::button(trace.start(), material::Kind::filled, Glyph::manageSearch);
    start_->setObjectName(QStringLiteral("startTrace"));
    frame.buttons()->addWidget(start_);
    gotIt_ = frame.addButton(trace.gotIt(), material::Kind::filled, QStringLiteral("gotIt"));
    dismiss_ = frame.addButton(config_.crashVariant ? texts_->common().later() : texts_->common().cancel(),
                               material::Kind::text, QStringLiteral("dismiss"));
    continue_ = material::button(texts_->common().kContinue(), material::Kind::filled, Glyph::arrowForward);
    continue_->setObjectName(QStringLiteral("continue"));
    // A button puts its icon on the leading side. Turning the direction of this one button around
    // moves the arrow behind the text, in left-to-right and right-to-left languages alike.
    continue_->setLayoutDirection(layoutDirection() == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight);
    frame.buttons()->addWidget(continue_);
    back_ = frame.addButton(t.back(), material::Kind::text, QStringLiteral("back"));
    done_ = frame.addButton(texts_->common().done(), material::Kind::filled, QStringLiteral("done"));

    // Skipping is final for this dialog: offer_ is not set again, so the trace page does not come
    // back.
    connect(skip_, &QPushButton::clicked, this, [this] {
        offer_ = false;
        showPage();
    });
    // Does not touch the page itself. Once the session runs, the subscription below sets
    // traceRunning_ and showPage swaps skip and start for gotIt.
    connect(start_, &QPushButton::clicked, this,
            [this] { platform::startDetached(container_.notifier(traceSessionProvider).start()); });
    // Closes the dialog with the session still running, as no report has been prepared at this
    // point. The user can reproduce the problem and open the dialog again.
    connect(gotIt_, &QPushButton::clicked, this, [this] { closeDialog(); });
    connect(dismiss_, &QPushButton::clicked, this, [this] { closeDialog(); });
    connect(continue_, &QPushButton::clicked, this, [this] { prepare(); });
    connect(back_, &QPushButton::clicked, this, [this] { back(); });
    connect(done_, &QPushButton::clicked, this, [this] { closeDialog(); });

    // fireImmediately calls this callback while the constructor still runs. It uses traceView_,
    // banner_ and the buttons, so the pages and buttons have to be built before this line.
    subscriptions_.push_back(container.listen(
        traceSessionProvider,
        [this](const std::optional<QDateTime>& until) {
            traceRunning_ = until.has_value();
            const auto status = container_.read(connectionNotifierProvider);
            const auto* value = status.valueOrNull();
            // The second argument is true when the connection is Disconnected and also while it
            // has no value, so an unknown status is treated like no connection.
            traceView_->setSession(until, !value || value->is<Disconnected>());
            banner_->setUntil(until);
            showPage();
        },
        {.fireImmediately = true}));
    // The view takes the session and the connection together, so a change of either one has to
    // read the other afresh.
    subscriptions_.push_back(container.listen(connectionNotifierProvider,
                                              [this](const platform::AsyncValue<ConnectionStatus>& status) {
                                                  const auto* value = status.valueOrNull();
                                                  traceView_->setSession(container_.read(traceSessionProvider),
                                                                         !value || value->is<Disconnected>());
                                              }));
    showPage();
}

// container_ is a reference and is still read here, so the container has to outlive the dialog.
ReportDialog::~ReportDialog() {
    // A prepared report was about the session: it ends with the dialog. Without one a running session stays.
    if (state_.prepared && container_.read(traceSessionProvider).has_value())
        platform::startDetached(container_.notifier(traceSessionProvider).stop());
}

QString ReportDialog::page() const {
    auto* current = pages_->currentWidget();
    return current == trace_ ? QStringLiteral("trace") : current == send_ ? QStringLiteral("send") : QStringLiteral("write");
}

// Builds the page that offers the session. Its callback toggles the connection and closes the
// dialog at once, without waiting for the result.
QWidget* ReportDialog::tracePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("trace"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 8, 0);
    traceView_ = new TraceSessionView(*texts_, *container_.read(clockProvider), [this] {
        platform::startDetached(container_.notifier(connectionNotifierProvider).toggleConnection());
        closeDialog();
    });
    column->addWidget(traceView_);
    column->addStretch();
    return page;
}

QWidget* ReportDialog::writePage() {
    const auto& t = texts_->dialogs().crashReport();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("write"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(14);
    // The banner sits on the write page, but showPage decides when it is seen. Its callback only
    // asks for the stop; the banner goes once the session provider reports the end.
    banner_ = new TraceSessionBanner(*texts_, *container_.read(clockProvider),
                                     [this] { platform::startDetached(container_.notifier(traceSessionProvider).stop()); });
    column->addWidget(banner_);
    auto* message = DialogFrame::bodyText(config_.crashVariant ? t.msg() : t.problemMsg());
    column->addWidget(message);
    if (config_.crash)
        column->addWidget(new report_blocks::CrashBox(*config_.crash, texts_->common().showMore(),
                                                      texts_->common().showLess()));
    auto* label = new QLabel(t.description());
    column->addWidget(label);
    description_ = new QPlainTextEdit;
    description_->setObjectName(QStringLiteral("description"));
    description_->setPlaceholderText(t.descriptionHint());
    // Tab leaves the field instead of typing a tab character, so the buttons can be reached from
    // the keyboard.
    description_->setTabChangesFocus(true);
    label->setBuddy(description_);
    // Between three and six text lines high plus 16 px: a line spacing of 18 px gives 70 to 124
    // px. Longer texts scroll inside the field.
    const int line = description_->fontMetrics().lineSpacing();
    description_->setMinimumHeight(line * 3 + 16);
    description_->setMaximumHeight(line * 6 + 16);
    // At most 2000 characters; no counter is shown.
    connect(description_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = description_->toPlainText();
        if (text.size() <= descriptionLimit)
            return;
        // setPlainText would emit textChanged again and re-enter this handler, so the signals are
        // held back until the block ends.
        const QSignalBlocker block(description_);
        // Of a pasted text that brings the total to 2500 characters the last 500 are dropped.
        // setPlainText puts the cursor at the start, hence the move to the end.
        description_->setPlainText(text.left(descriptionLimit));
        description_->moveCursor(QTextCursor::End);
    });
    column->addWidget(description_);
    column->addStretch();
    return page;
}

// The one place that maps state to what is on screen; it can be called at any time and as often as
// needed. An open trace offer wins over sending, and the write page is what remains.
void ReportDialog::showPage() {
    QWidget* target = offer_ ? trace_ : state_.sending ? send_ : write_;
    banner_->setVisible(config_.offerTrace && traceRunning_);
    // The trace subscription calls this too while the page stays the same. Without the test each
    // such call would replay the fade.
    if (pages_->currentWidget() != target) {
        pages_->setCurrentWidget(target);
        fadeIn(target);
    }
    const bool onTrace = target == trace_;
    const bool onWrite = target == write_;
    const bool onSend = target == send_;
    // On the trace page the running session decides: before it skip and start are shown, during it
    // gotIt alone.
    skip_->setVisible(onTrace && !traceRunning_);
    start_->setVisible(onTrace && !traceRunning_);
    gotIt_->setVisible(onTrace && traceRunning_);
    dismiss_->setVisible(onWrite);
    continue_->setVisible(onWrite);
    back_->setVisible(onSend);
    done_->setVisible(onSend);
    for (auto* button : {start_, gotIt_, continue_, done_})
        button->setDefault(button->isVisible());
}

void ReportDialog::prepare() {
    // The number marks this preparation. Its progress and its result are passed to state_ together
    // with it, and the page is refreshed only if state_ accepts them.
    const int epoch = state_.beginPreparation();
    // A fresh checklist for each preparation.
    auto* fresh = new report_blocks::ScrubChecklist(
        {texts_->dialogs().crashReport().scrubSecrets(), texts_->dialogs().crashReport().encryptingLogs()},
        texts_->dialogs().crashReport().notEncrypted());
    // replaceWidget returns the layout item of the old checklist, which the caller has to delete.
    // The old widget itself is left alone by that call and goes with deleteLater.
    delete cardColumn_->replaceWidget(checklist_, fresh);
    checklist_->deleteLater();
    checklist_ = fresh;
    refreshSend();
    showPage();

    QPointer self(this);
    // Everything comes in as a parameter and nothing is captured: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first wait. The
    // shared pointer keeps the services alive if the dialog closes meanwhile, and the description
    // is the text as it was when continue was pressed.
    platform::startDetached([](QPointer<ReportDialog> dialog, int preparation, QString description,
                               std::shared_ptr<ReportServices> services, platform::Clock* clock) -> QCoro::Task<void> {
        const QDateTime started = clock->now();
        std::optional<PreparedReport> report;
        std::exception_ptr error;
        try {
            // Missing services take the same way as a failed export, with the minimum time, the
            // log entry and the settling below.
            if (!services)
                throw std::runtime_error("the diagnostics are not available");
            auto exported = services->prepare(description, false, [dialog, preparation] {
                if (dialog && dialog->state_.scrubbed(preparation))
                    dialog->refreshSend();
            });
            report = co_await exported;
        } catch (...) {
            error = std::current_exception();
        }
        // Every preparation stays on screen at least 920 ms, a failing one too.
        const auto spent = std::chrono::milliseconds(started.msecsTo(clock->now()));
        // A preparation that took 300 ms waits another 620 ms here, one that took 2 s does not
        // wait. The exception is kept in error until then because co_await is not allowed in a
        // catch block.
        if (spent < report_flow::minPreparation)
            co_await platform::delay(*clock, report_flow::minPreparation - spent);
        // Logged through the free function rather than the dialog's own logger, as the dialog may
        // be closed by now.
        if (error) {
            const platform::Error failure{error, platform::StackTrace::current()};
            appLogger(QStringLiteral("ReportDialog"))
                .error(QStringLiteral("preparing the diagnostics failed: ") + failure.message(), failure,
                       failure.stackTrace);
        }
        // A closed dialog or a result that state_ turns down ends here without touching the page.
        if (!dialog || !dialog->state_.settle(preparation, report, error))
            co_return;
        dialog->refreshSend();
    }(self, epoch, description_->toPlainText(), container_.read(reportServicesProvider), container_.read(clockProvider)));
}

// The coroutine started by prepare is not held anywhere and so is not stopped here; a late result
// still has to pass settle.
void ReportDialog::back() {
    state_.back();
    showPage();
}

// All the ways to close from the buttons end here with an empty result, so the caller learns
// nothing about which button it was.
void ReportDialog::closeDialog() {
    dialog_result::closeWith(this, std::any());
}
