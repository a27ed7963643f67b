/*
 * Brings log records and files out to the user: as clipboard text, as a copy under a chosen name
 * or as a download to a phone. exportLogLines first writes the text to the client's own export
 * file and then passes that file to saveFileAs, which works on a finished file. The file helpers
 * return an error text, empty on success, and the coroutines turn it into a log entry, a toast and
 * their answer.
 */
#include "features/log/data/log_export.h"

#include "core/localization/translations_provider.h"
#include "core/logger/log_format.h"
#include "core/logger/log_path_resolver_provider.h"
#include "core/logger/logger.h"
#include "core/model/error_text.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/dialog/dialog_notifier.h"
#include "features/profile/notifier/feature_gates.h"
#include "gen/translations.h"
#include "plugins/clipboard.h"
#include "plugins/file_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

Logger logsShareLogger() { return appLogger(QStringLiteral("LogsShare")); }

// Null while the translations have no value, which the caller has to check.
std::shared_ptr<const Translations> logTextsOf(platform::ProviderContainer& container) {
    const auto loaded = container.read(translationsProvider);
    if (const auto* texts = loaded.valueOrNull())
        return *texts;
    return nullptr;
}

// The text comes as a function because the translations are looked up only here. Without them no
// toast appears, and the outcome shows only in the caller's answer and log.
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

// Writes `bytes` to `path` through a temporary file beside it; the error's text, or empty.
QString writeLogFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // Each step runs only if the one before it succeeded. commit puts the new file in place, so a
    // return before it leaves an existing file at the path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return {};
}

// Copies `from` to `to` in pieces, replacing `to` only once the whole copy is there; the error's text, or empty.
QString copyLogFile(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return target.errorString();
    QByteArray chunk;
    // Pieces of 1 MiB keep memory use independent of the file's size: 2.5 MiB is read as 1, 1 and
    // 0.5, and then an empty piece ends the loop.
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (target.write(chunk) != chunk.size())
            return target.errorString();
    }
    // An empty piece means the end of the file or a read error. Without this check a partly read
    // source would be committed as a full copy.
    if (source.error() != QFileDevice::NoError)
        return source.errorString();
    if (!target.commit())
        return target.errorString();
    return {};
}

} // namespace

QString logLinesOf(const QList<LogRecord>& records) {
    QStringList lines;
    lines.reserve(records.size());
    for (const LogRecord& record : records)
        lines.append(formatRecord(record));
    // No records give an empty text, which exportLogLines still writes and offers as an empty
    // file.
    return lines.join(QLatin1Char('\n'));
}

// The container is a reference used across the awaits, so it must outlive the task; the file name
// is the coroutine's own copy.
QCoro::Task<bool> saveFileAs(platform::ProviderContainer& container, QString file) {
    // A television has no save dialog: the file is offered to a phone instead (false without a root navigator).
    auto television = container.future(isAndroidTvProvider);
    // This path returns the phone dialog's answer as it is, without a copy or a toast from here.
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
    // The chosen path keeps its former content when the copy fails, because copyLogFile replaces
    // it only at the commit.
    const QString failure = copyLogFile(file, *chosen);
    if (failure.isEmpty()) {
        logToast(container, true, [](const Translations& t) { return t.pages().logs().fileSaved(); });
        co_return true;
    }
    logsShareLogger().error(QStringLiteral("saving logs to ") + *chosen + QStringLiteral(" failed"),
                        platform::Error::of(std::runtime_error(failure.toStdString())));
    logToast(container, false, [](const Translations& t) { return t.pages().logs().fileSaveFailed(); });
    co_return false;
}

QCoro::Task<void> copyLogLines(platform::ProviderContainer& container, QList<LogRecord> records) {
    const QString text = logLinesOf(records);
    const auto clipboard = container.read(platform::clipboardProvider);
    try {
        // Only a refusal by the clipboard is handled here; another exception goes on to the
        // awaiting caller and no toast is shown.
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

QCoro::Task<bool> exportLogLines(platform::ProviderContainer& container, QList<LogRecord> records) {
    // The text is fixed before the first await, so the export holds the records as they were
    // handed in.
    const QByteArray bytes = logLinesOf(records).toUtf8();
    auto resolving = container.future(logPathResolverProvider);
    const LogPathResolver paths = co_await resolving;
    const QString target = paths.appExportFile();
    const QString failure = writeLogFile(target, bytes);
    // Stops before saveFileAs: a failed write leaves an earlier export in place, and that old file
    // would otherwise be offered as the new one.
    if (!failure.isEmpty()) {
        logsShareLogger().error(QStringLiteral("writing the log export failed"),
                            platform::Error::of(std::runtime_error(failure.toStdString())));
        logToast(container, false, [](const Translations& t) { return t.pages().logs().fileSaveFailed(); });
        co_return false;
    }
    // The export file stays where it was written whatever the answer, also after a cancelled
    // dialog.
    const bool saved = co_await saveFileAs(container, target);
    co_return saved;
}
