#pragma once

#include "async/subscription.h"
#include "core/logger/logger.h"
#include "features/crash_report/model/crash_excerpt.h"
#include "korvanecore/message_equality.h"
#include "state/providers.h"

#include <QDateTime>
#include <chrono>
#include <kcore.pb.h>
#include <optional>
#include <vector>

// Offers the newest recent, unseen crash once: after the start of a run (the core's reports and the client's own
// crash texts) and after every restart of a crashed core. The state is the report being offered while its dialog
// is open, else none. Lives for the whole run.
class CrashReportNotifier : public platform::Notifier<std::optional<kcore::CrashReport>>, private AppLogger {
public:
    static constexpr int startTries = 3;
    static constexpr std::chrono::seconds retryPause{3};
    // The core is asked on the loopback; an answer later than this counts as no answer.
    static constexpr std::chrono::seconds coreCallLimit{5};

    CrashReportNotifier();

    std::optional<kcore::CrashReport> build(platform::Ref& ref) override;

    // The start-of-run check; only the first call of a run does anything. Never throws.
    QCoro::Task<void> checkOnStart();
    // Shows the crash-report dialog for the report to offer out of `reports` and remembers it as seen once the
    // dialog closed. A list that arrives while an offer is open is dropped. A failure of the dialog is passed on.
    QCoro::Task<void> offer(std::vector<kcore::CrashReport> reports);
    // The excerpt of the report on offer, read off the GUI thread before its dialog opened; none when there is no
    // offer or its text could not be read.
    const std::optional<CrashExcerpt>& offeredExcerpt() const { return excerpt_; }

private:
    QCoro::Task<void> startCheck();
    QCoro::Task<void> afterCrash();
    QCoro::Task<std::vector<kcore::CrashReport>> coreReports();
    // On a new version every crash text goes and crashes before now are not offered this run; otherwise crash
    // texts over 24 hours old go.
    QCoro::Task<void> dropStaleCrashFiles(QString workingDir);
    bool introCompleted() const;

    bool startChecked_ = false;
    bool offering_ = false;
    std::optional<QDateTime> notBefore_;
    std::optional<CrashExcerpt> excerpt_;
    platform::Subscription crashes_;
};

extern const platform::NotifierProvider<CrashReportNotifier> crashReportNotifierProvider;
