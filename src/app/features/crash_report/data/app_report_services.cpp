#include "features/crash_report/data/report_services.h"

#include "core/directories/app_directories.h"
#include "core/localization/translations_provider.h"
#include "core/logger/logger.h"
#include "core/notification/in_app_notification_controller.h"
#include "features/crash_report/notifier/crash_report_notifier.h"
#include "features/log/data/diagnostics_exporter.h"
#include "gen/translations.h"
#include "plugins/file_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Copies in blocks through a save file: the target is whole or untouched.
bool copyWhole(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    while (!(block = source.read(256 * 1024)).isEmpty())
        if (target.write(block) != block.size())
            return false;
    return source.error() == QFileDevice::NoError && target.commit();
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
        platform::Ref ref = ref_;
        const auto dialogs = ref.read(platform::fileDialogsProvider);
        auto asking = dialogs->saveFile({QFileInfo(file).fileName(), {QFileInfo(file).suffix()}});
        const auto target = co_await asking;
        if (!target)
            co_return false;
        const bool saved = copyWhole(file, *target);
        const auto texts = ref.read(translationsProvider);
        const auto toasts = ref.read(inAppNotificationControllerProvider);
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

    std::optional<std::pair<QString, std::optional<CrashExcerpt>>> offeredCrash() override {
        const auto offered = ref_.read(crashReportNotifierProvider);
        if (!offered)
            return std::nullopt;
        const QString name = QString::fromStdString(offered->name());
        const auto directories = ref_.read(appDirectoriesProvider);
        if (const auto* dirs = directories.valueOrNull())
            return std::pair{name, readCrashExcerpt(dirs->workingDir, *offered)};
        return std::pair{name, std::optional<CrashExcerpt>()};
    }

private:
    platform::Ref ref_;
};

} // namespace

std::shared_ptr<ReportServices> buildReportServices(platform::Ref& ref) {
    return std::make_shared<AppReportServices>(ref);
}
