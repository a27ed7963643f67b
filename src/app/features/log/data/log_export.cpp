#include "features/log/data/log_export.h"

#include "async/off_thread.h"
#include "core/localization/translations_provider.h"
#include "core/logger/log_format.h"
#include "core/logger/log_path_resolver_provider.h"
#include "core/logger/logger.h"
#include "core/model/error_text.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/utils/export_files.h"
#include "features/profile/notifier/feature_gates.h"
#include "gen/translations.h"
#include "plugins/clipboard.h"
#include "plugins/file_dialogs.h"

#include <QFileInfo>

namespace {

Logger logsShareLogger() { return appLogger(QStringLiteral("LogsShare")); }

std::shared_ptr<const Translations> logTextsOf(platform::ProviderContainer& container) {
    const auto loaded = container.read(translationsProvider);
    if (const auto* texts = loaded.valueOrNull())
        return *texts;
    return nullptr;
}

void logToast(platform::ProviderContainer& container, bool success,
           const std::function<QString(const Translations&)>& text) {
    const auto texts = logTextsOf(container);
    if (!texts)
        return;
    const auto controller = container.read(inAppNotificationControllerProvider);
    if (success)
        controller->showSuccessToast(text(*texts));
    else
        controller->showErrorToast(text(*texts));
}

// Runs file work off the GUI thread; what stopped it, or none.
QCoro::Task<std::optional<platform::Error>> fileWorkFailure(std::function<void()> work) {
    std::optional<platform::Error> failure;
    try {
        auto running = platform::offThread(std::move(work));
        co_await running;
    } catch (...) {
        failure = platform::Error::current();
    }
    co_return failure;
}

} // namespace

QString logLinesOf(const QList<LogRecord>& records) {
    QStringList lines;
    lines.reserve(records.size());
    for (const LogRecord& record : records)
        lines.append(formatRecord(record));
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<bool> saveFileAs(platform::ProviderContainer& container, QString file) {
    // A television has no save dialog: the file is offered to a phone instead (false without a root navigator).
    auto television = container.future(isAndroidTvProvider);
    if (co_await television) {
        auto offering = container.notifier(dialogNotifierProvider).showDownloadToPhone(file);
        co_return co_await offering;
    }
    const auto dialogs = container.read(platform::fileDialogsProvider);
    // The request is made before the await: braced temporaries inside an awaited call are not safe with this compiler.
    platform::SaveFileRequest request;
    request.suggestedName = QFileInfo(file).fileName();
    auto asking = dialogs->saveFile(std::move(request));
    const std::optional<QString> chosen = co_await asking;
    if (!chosen)
        co_return false;
    auto copying = fileWorkFailure([from = file, to = *chosen] { export_files::copy(from, to); });
    const std::optional<platform::Error> failure = co_await copying;
    if (!failure) {
        logToast(container, true, [](const Translations& t) { return t.pages().logs().fileSaved(); });
        co_return true;
    }
    logsShareLogger().error(QStringLiteral("saving logs to ") + *chosen + QStringLiteral(" failed"), *failure);
    logToast(container, false, [](const Translations& t) { return t.pages().logs().fileSaveFailed(); });
    co_return false;
}

QCoro::Task<void> copyLogLines(platform::ProviderContainer& container, QList<LogRecord> records) {
    const QString text = logLinesOf(records);
    const auto clipboard = container.read(platform::clipboardProvider);
    try {
        co_await clipboard->setText(text);
    } catch (const platform::ClipboardRefusedError&) {
        logsShareLogger().error(QStringLiteral("copying logs failed"), platform::Error::current());
        logToast(container, false,
              [](const Translations& t) { return t.common().msg().export_().clipboard().contentTooLarge(); });
        co_return;
    }
    logToast(container, true,
          [](const Translations& t) { return t.common().msg().export_().clipboard().success(); });
}

LogsShareModalArgs logFilesWithContent(const LogPathResolver& paths) {
    const auto withContent = [](const QString& path) -> std::optional<QString> {
        const QFileInfo info(path);
        if (info.isFile() && info.size() > 0)
            return path;
        return std::nullopt;
    };
    LogsShareModalArgs files;
    files.appLog = withContent(paths.appFile());
    files.coreLog = withContent(paths.coreFile());
    if (const auto crash = paths.coreCrashFile())
        files.coreCrash = withContent(*crash);
    return files;
}

QCoro::Task<void> openLogsShare(platform::ProviderContainer& container) {
    LogsShareModalArgs files;
    try {
        auto resolving = container.future(logPathResolverProvider);
        const LogPathResolver paths = co_await resolving;
        auto looking = platform::offThread([paths] { return logFilesWithContent(paths); });
        files = co_await looking;
    } catch (...) {
        logsShareLogger().warning(QStringLiteral("looking for the log files failed: ") +
                                  errorText(std::current_exception()));
    }
    auto showing = container.notifier(bottomSheetsNotifierProvider).showLogsShare(std::move(files));
    co_await showing;
}

QCoro::Task<bool> exportLogLines(platform::ProviderContainer& container, QList<LogRecord> records) {
    std::optional<QString> target;
    std::optional<platform::Error> failure;
    try {
        auto resolving = container.future(logPathResolverProvider);
        const LogPathResolver paths = co_await resolving;
        target = paths.appExportFile();
    } catch (...) {
        failure = platform::Error::current();
    }
    if (target) {
        // The lines are formed on the worker too: 5,000 of them are a noticeable pause on the GUI thread.
        auto writing = fileWorkFailure([records = std::move(records), path = *target] {
            export_files::write(path, logLinesOf(records).toUtf8(), true);
        });
        failure = co_await writing;
    }
    if (failure) {
        logsShareLogger().error(QStringLiteral("writing the log export failed"), *failure);
        logToast(container, false, [](const Translations& t) { return t.pages().logs().fileSaveFailed(); });
        co_return false;
    }
    const bool saved = co_await saveFileAs(container, *target);
    co_return saved;
}
