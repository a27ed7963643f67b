#pragma once

#include "async/subscription.h"
#include "core/logger/logger.h"
#include "features/crash_report/model/report_flow.h"
#include "state/providers.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class Translations;
class TraceSessionBanner;
class TraceSessionView;
class ProgressRing;
namespace report_blocks {
class DestinationPicker;
class ScrubChecklist;
class StepTile;
} // namespace report_blocks

// The report dialog's configuration: the problem report, or the report of the previous run's crash.
struct ReportDialogConfig {
    bool crashVariant = false;
    std::optional<QString> crashName;
    std::optional<CrashExcerpt> crash;
    bool offerTrace = true;
};

// The problem-report dialog: the offer of a trace session, the description, and the send page that prepares the
// diagnostics archive and walks the user through handing it over. It stores nothing; closing it after a report
// was prepared ends a running trace session.
class ReportDialog : public QDialog, private AppLogger {
public:
    ReportDialog(ReportDialogConfig config, platform::ProviderContainer& container, QWidget* parent);
    ~ReportDialog() override;

    // For the tests: which page is shown ("trace", "write" or "send") and the flow's state.
    QString page() const;
    const report_flow::ReportState& reportState() const { return state_; }
    report_blocks::ScrubChecklist* checklist() const { return checklist_; }
    static void setAnimationsEnabled(bool enabled);

private:
    QWidget* tracePage();
    QWidget* writePage();
    QWidget* sendPage();
    void showPage();
    void refreshSend();
    void refreshSteps();
    void prepare();
    void back();
    void closeDialog();

    // The send page's actions.
    void save();
    void saveUnencrypted();
    void openChannel(ReportChannel channel);
    QUrl linkFor(ReportChannel channel);

    platform::ProviderContainer& container_;
    std::shared_ptr<const Translations> texts_;
    ReportDialogConfig config_;
    report_flow::ReportState state_;
    bool offer_ = false;
    bool traceRunning_ = false;
    std::optional<QUrl> telegramLink_;

    QStackedWidget* pages_ = nullptr;
    QWidget* trace_ = nullptr;
    QWidget* write_ = nullptr;
    QWidget* send_ = nullptr;
    TraceSessionView* traceView_ = nullptr;
    TraceSessionBanner* banner_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    // The send page's parts.
    QLabel* cardMark_ = nullptr;
    ProgressRing* cardSpinner_ = nullptr;
    QLabel* cardText_ = nullptr;
    QWidget* cardChip_ = nullptr;
    QLabel* cardChipText_ = nullptr;
    QVBoxLayout* cardColumn_ = nullptr;
    report_blocks::ScrubChecklist* checklist_ = nullptr;
    report_blocks::DestinationPicker* picker_ = nullptr;
    QLabel* privacyHint_ = nullptr;
    QWidget* privacyRow_ = nullptr;
    report_blocks::StepTile* steps_[3] = {};

    QPushButton* skip_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* gotIt_ = nullptr;
    QPushButton* dismiss_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* done_ = nullptr;
    std::vector<platform::Subscription> subscriptions_;
};
