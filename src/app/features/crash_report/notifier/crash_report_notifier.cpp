/*
 * Finds a crash report the user has not seen yet and asks, through a dialog, whether to send it.
 * Two paths lead to offer: checkOnStart, which first deletes stale crash texts and then joins the
 * client's own reports with the core's, and afterCrash, which runs on a signal from the
 * diagnostics core and asks the core alone. Both do nothing until the intro is completed.
 * offering_ keeps a second offer out while one is open, and a QPointer is checked after the waits,
 * since the notifier may be gone when a coroutine resumes.
 */
#include "features/crash_report/notifier/crash_report_notifier.h"

#include "async/delay.h"
#include "async/detached.h"
#include "async/off_thread.h"
#include "async/error.h"
#include "core/app_info/app_info_provider.h"
#include "core/model/error_text.h"
#include "core/directories/app_directories.h"
#include "core/preferences/preferences.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/utils/clock_provider.h"
#include "features/crash_report/model/crash_excerpt.h"
#include "features/crash_report/model/crash_offer.h"
#include "features/log/data/diagnostics_core.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

std::vector<kcore::CrashReport> reportsOf(const kcore::CrashReportList& list) {
    return {list.reports().begin(), list.reports().end()};
}

// Removes the client's crash texts: all of them after a version change, else those over 24 hours old. A file that
// stays is dropped at a later start. Blocking: the worker's part.
void removeStaleCrashFiles(const QString& workingDir, bool versionChanged, const QDateTime& now) {
    // Maps file name to crash time, so that each file below can be matched with its report. Where
    // crashedAtOf yields no time, only a version change removes the file.
    QHash<QString, QString> crashTimes;
    for (const auto& report : appCrashReports(workingDir))
        crashTimes.insert(QString::fromStdString(report.name()), QString::fromStdString(report.crashed_at()));
    for (const QString& path : appCrashFiles(workingDir)) {
        kcore::CrashReport probe;
        probe.set_crashed_at(crashTimes.value(QFileInfo(path).fileName()).toStdString());
        const auto crashedAt = crashedAtOf(probe);
        // The limit is 86,400,000 ms: a crash exactly 24 hours old stays, one a millisecond older
        // goes.
        if (versionChanged || (crashedAt && crashedAt->msecsTo(now) > 24LL * 60 * 60 * 1000))
            QFile::remove(path);
    }
}

} // namespace

CrashReportNotifier::CrashReportNotifier()
    : AppLogger(QStringLiteral("CrashReport")) {}

std::optional<kcore::CrashReport> CrashReportNotifier::build(platform::Ref& ref) {
    QPointer self(this);
    // afterCrash catches its own failures, so it can be started detached with nobody waiting for
    // it.
    crashes_ = ref.read(diagnosticsCoreProvider)->coreCrashes().listen([self](const platform::Unit&) {
        if (self)
            platform::startDetached(self->afterCrash());
    });
    ref.onDispose([this] { crashes_.cancel(); });
    return std::nullopt;
}

bool CrashReportNotifier::introCompleted() const {
    return ref().read(Preferences::introCompleted);
}

QCoro::Task<std::vector<kcore::CrashReport>> CrashReportNotifier::coreReports() {
    auto client = ref().read(diagnosticsCoreProvider)->foreground();
    // A failed or late call throws out of here: afterCrash logs it and gives up, startCheck tries
    // again.
    const auto list = co_await client->listCrashReports({}, CallLimit::deadline(coreCallLimit));
    co_return reportsOf(list);
}

QCoro::Task<void> CrashReportNotifier::afterCrash() {
    if (!introCompleted())
        co_return;
    QPointer self(this);
    std::exception_ptr failure;
    try {
        auto reports = co_await coreReports();
        if (!self)
            co_return;
        co_await offer(std::move(reports));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        loggy().debug(QStringLiteral("crash reports not available after the crash: ") + errorText(failure));
}

QCoro::Task<void> CrashReportNotifier::checkOnStart() {
    if (startChecked_)
        co_return;
    // Set before the first wait, so a second call made while the check still runs returns at once.
    startChecked_ = true;
    QPointer self(this);
    try {
        co_await startCheck();
    } catch (...) {
        if (self)
            loggy().debug(QStringLiteral("the crash report check failed: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<void> CrashReportNotifier::startCheck() {
    if (!introCompleted())
        co_return;
    QPointer self(this);
    const AppDirectoriesEntity directories = co_await ref().readFuture(appDirectoriesProvider);
    if (!self)
        co_return;
    // Has to finish before the listing below, or texts about to be deleted could still be offered,
    // and before offer, which reads the notBefore_ set in there.
    co_await dropStaleCrashFiles(directories.workingDir);
    if (!self)
        co_return;
    auto listing = platform::offThread([workingDir = directories.workingDir] { return appCrashReports(workingDir); });
    const auto appReports = co_await listing;
    if (!self)
        co_return;
    platform::Clock& clock = *ref().read(clockProvider);
    // A failed try is followed by a pause, the last one too. If the core never answers, 3 tries of
    // up to 5 s with pauses of 3 s add up to about 24 s before the client's reports are offered
    // alone.
    for (int attempt = 0; attempt < startTries; ++attempt) {
        std::exception_ptr failure;
        try {
            auto reports = co_await coreReports();
            if (!self)
                co_return;
            // Copied, not moved: a later try, or the offer after the loop, needs appReports again.
            reports.insert(reports.end(), appReports.begin(), appReports.end());
            co_await offer(std::move(reports));
            co_return;
        } catch (...) {
            // Carried out of the handler because C++ allows no co_await inside a catch block, and
            // the pause below needs one.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        loggy().debug(QStringLiteral("crash reports not available yet: ") + errorText(failure));
        co_await platform::delay(clock, retryPause);
        if (!self)
            co_return;
    }
    try {
        co_await offer(appReports);
    } catch (...) {
        if (self)
            loggy().debug(QStringLiteral("crash reports not available: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<void> CrashReportNotifier::offer(std::vector<kcore::CrashReport> reports) {
    if (offering_)
        co_return;
    QPointer self(this);
    const QDateTime now = ref().read(clockProvider)->now().toUTC();
    const auto report = reportToOffer(std::move(reports), now, notBefore_, ref().read(Preferences::lastSeenCrashReport));
    if (!report)
        co_return;
    const QString key = seenKeyOf(*report);
    loggy().info(QStringLiteral("new crash report ") + QString::fromStdString(report->name()) + QStringLiteral(" (") +
                 QString::fromStdString(report->source()) + QStringLiteral("), asking to send it"));
    // No wait lies between the test of offering_ and this line, so two lists cannot both get
    // through.
    offering_ = true;
    std::exception_ptr failure;
    try {
        const AppDirectoriesEntity directories = co_await ref().readFuture(appDirectoriesProvider);
        if (!self)
            co_return;
        // The worker gets its own copies of the directory and the report, so it never touches the
        // notifier from another thread.
        auto reading = platform::offThread(
            [workingDir = directories.workingDir, offered = *report] { return readCrashExcerpt(workingDir, offered); });
        excerpt_ = co_await reading;
        if (!self)
            co_return;
        // Published after excerpt_ is filled, so whoever reacts to the new state finds the excerpt
        // that belongs to it.
        setState(*report);
        auto& dialogs = ref().notifier(dialogNotifierProvider);
        co_await dialogs.showCrashReport();
        // Reached once the dialog has closed without an exception: a report whose dialog failed is
        // not remembered as seen.
        if (self)
            co_await ref().notifier(Preferences::lastSeenCrashReport).update(key);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Runs after success and failure alike. Were it skipped on a failure, offering_ would stay
    // true and block later offers, so the exception is rethrown only afterwards.
    setState(std::nullopt);
    excerpt_.reset();
    offering_ = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> CrashReportNotifier::dropStaleCrashFiles(QString workingDir) {
    QPointer self(this);
    const AppInfoEntity info = co_await ref().readFuture(appInfoProvider);
    if (!self)
        co_return;
    // Version 2.1.0 with build 37 gives "2.1.0+37", so a new build of the same version counts as a
    // change too.
    const QString versionKey = info.version + QLatin1Char('+') + info.buildNumber;
    const bool versionChanged = ref().read(Preferences::crashReportsVersion) != versionKey;
    const QDateTime now = ref().read(clockProvider)->now().toUTC();
    auto removing = platform::offThread([workingDir, versionChanged, now] { removeStaleCrashFiles(workingDir, versionChanged, now); });
    co_await removing;
    if (!self)
        co_return;
    // The new key is stored after the deletion has finished. If the run ends earlier, the next
    // start still sees a changed version and deletes again.
    if (versionChanged) {
        notBefore_ = now;
        co_await ref().notifier(Preferences::crashReportsVersion).update(versionKey);
    }
}

const platform::NotifierProvider<CrashReportNotifier> crashReportNotifierProvider{"crashReportNotifierProvider",
                                                                                  platform::Lifetime::keepAlive()};
