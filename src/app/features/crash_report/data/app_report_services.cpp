/*
 * Serves the report dialog from the application's providers: it has the diagnostics archive built,
 * copies a report to a place the user picks and hands over the crash on offer. Collaborators are
 * read from the Ref at each call, so the object keeps no other state. A failed copy ends as false,
 * a log entry and, once translations are loaded, a toast, not as an exception.
 */
#include "features/crash_report/data/report_services.h"

#include "async/off_thread.h"
#include "core/directories/app_directories.h"
#include "core/localization/translations_provider.h"
#include "core/logger/logger.h"
#include "core/model/error_text.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/utils/export_files.h"
#include "features/crash_report/notifier/crash_report_notifier.h"
#include "features/log/data/diagnostics_exporter.h"
#include "gen/translations.h"
#include "plugins/file_dialogs.h"

#include <QFileInfo>

namespace {

// Copies on a worker thread through a save file: the target is whole or untouched.
QCoro::Task<bool> copyWhole(QString from, QString to) {
    try {
        // The lambda captures both paths by value, so the worker has its own strings.
        auto copying = platform::offThread([from, to] { export_files::copy(from, to); });
        co_await copying;
    } catch (...) {
        // The caller gets only a bool, so the cause of the failure survives only in this log line.
        appLogger(QStringLiteral("ReportDialog")).warning(QStringLiteral("copying the report failed: ") +
                                                          errorText(std::current_exception()));
        co_return false;
    }
    co_return true;
}

class AppReportServices final : public ReportServices {
public:
    explicit AppReportServices(platform::Ref ref)
        : ref_(std::move(ref)) {}

    QCoro::Task<PreparedReport> prepare(QString description, bool unencrypted,
                                        std::function<void()> onScrubbed) override {
        const auto exporter = ref_.read(diagnosticsExporterProvider);
        auto exported = exporter->exportArchive(std::move(description), unencrypted, std::move(onScrubbed));
        const auto result = co_await exported;
        co_return PreparedReport{result.encrypted, result.file};
    }

    QCoro::Task<bool> saveAs(QString file) override {
        // This copy lives in the coroutine's frame. The reads after the two waits go through it
        // and not through the member, so they don't depend on this object still existing when the
        // file dialog closes.
        platform::Ref ref = ref_;
        const auto dialogs = ref.read(platform::fileDialogsProvider);
        // Name and filter both come from the source file: "report.tar.gz" is suggested whole, with
        // "gz" as its extension.
        auto asking = dialogs->saveFile({QFileInfo(file).fileName(), {QFileInfo(file).suffix()}});
        const auto target = co_await asking;
        // Without a target there is no toast and no log entry, so false means either that nothing
        // was chosen or that the copy failed.
        if (!target)
            co_return false;
        auto copying = copyWhole(file, *target);
        const bool saved = co_await copying;
        const auto texts = ref.read(translationsProvider);
        const auto toasts = ref.read(inAppNotificationControllerProvider);
        // While the translations have no value the toast is skipped; the result is still returned.
        if (const auto* t = texts.valueOrNull()) {
            if (saved)
                toasts->showSuccessToast((*t)->pages().logs().fileSaved());
            else
                toasts->showErrorToast((*t)->pages().logs().fileSaveFailed());
        }
        if (!saved)
            appLogger(QStringLiteral("ReportDialog")).warning(QStringLiteral("saving the report to a chosen file failed"));
        co_return saved;
    }

    // The excerpt is optional on its own, so an offered crash can arrive with a name and no
    // excerpt.
    std::optional<std::pair<QString, std::optional<CrashExcerpt>>> offeredCrash() override {
        const auto offered = ref_.read(crashReportNotifierProvider);
        if (!offered)
            return std::nullopt;
        // The excerpt was read on a worker before the offer opened the dialog.
        return std::pair{QString::fromStdString(offered->name()),
                         ref_.notifier(crashReportNotifierProvider).offeredExcerpt()};
    }

private:
    platform::Ref ref_;
};

} // namespace

// The service stores its own copy of the Ref, not the caller's reference.
std::shared_ptr<ReportServices> buildReportServices(platform::Ref& ref) {
    return std::make_shared<AppReportServices>(ref);
}
