/*
 * Gathers the client's diagnostics as named entries in two maps, scrubs them and has the
 * foreground core write them into one archive. File reading, log formatting and scrubbing run on a
 * worker; the snapshot, the providers and the core calls are awaited by the exporting coroutine.
 * The order matters: a separate core's zip is weighed against the entries gathered before it, and
 * scrubbing follows the last entry so that it covers them all. Parts that may fail are caught one
 * by one and logged, so the rest still goes in.
 */
#include "features/log/data/diagnostics_exporter.h"

#include "async/off_thread.h"
#include "core/directories/app_directories.h"
#include "core/logger/log_format.h"
#include "core/logger/log_path_resolver_provider.h"
#include "core/logger/log_ring_provider.h"
#include "core/model/error_text.h"
#include "features/crash_report/data/report_scrubber.h"
#include "features/crash_report/model/crash_excerpt.h"
#include "features/log/data/app_diagnostics.h"
#include "features/log/data/diagnostics_core.h"

#include <QFile>
#include <QFileInfo>
#include <map>

namespace {

using ArchiveEntries = std::map<std::string, std::string>;

std::string archiveBytesOf(const QByteArray& bytes) { return bytes.toStdString(); }

// Counts the contents only, not the entry names.
qsizetype entriesSize(const ArchiveEntries& entries) {
    qsizetype total = 0;
    for (const auto& [name, content] : entries)
        total += static_cast<qsizetype>(content.size());
    return total;
}

// The file's last `limit` bytes, read without loading the rest.
QByteArray readFileTail(const QString& path, qsizetype limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // A file within the limit is read from its start. A 300 KiB log under the 256 KiB limit is
    // read from 44 KiB on, which may be in the middle of a line.
    if (file.size() > limit)
        file.seek(file.size() - limit);
    // The explicit limit also holds when the file has grown since its size was taken.
    return file.read(limit);
}

// What the worker read for the archive, and what it could not read (logged back on the GUI thread).
struct ReadFiles {
    ArchiveEntries extra;
    ArchiveEntries generic;
    QStringList failures;
};

// The ring as log lines, the tail of app.log and the newest crash texts. Blocking: the worker's part.
ReadFiles readArchiveFiles(const QList<LogRecord>& records, const QString& appFile, const QString& workingDir) {
    ReadFiles read;
    QStringList lines;
    lines.reserve(records.size());
    for (const LogRecord& record : records)
        lines.append(formatRecord(record));
    // The cut is made after the conversion to UTF-8, so the limit counts bytes and not characters.
    // Without any records the entry is still there, but empty.
    read.extra["app-logs.txt"] =
        archiveBytesOf(tailOf(lines.join(QLatin1Char('\n')).toUtf8(), DiagnosticsExporter::memoryLogLimit));
    // A log file that does not exist is no failure and leaves no entry; only one that exists and
    // cannot be read is reported.
    if (QFileInfo::exists(appFile)) {
        try {
            read.extra["app.log"] = archiveBytesOf(readFileTail(appFile, DiagnosticsExporter::logFileLimit));
        } catch (...) {
            read.failures.append(QStringLiteral("the app log file could not be read: ") +
                                 errorText(std::current_exception()));
        }
    }
    const QStringList crashFiles = appCrashFiles(workingDir);
    // Walks back from the end of the list, so appCrashFiles has to give the newest last. Of 8
    // files, indexes 7 down to 3 are read. A file that cannot be read still uses up one of the
    // five places.
    for (qsizetype i = crashFiles.size() - 1, taken = 0; i >= 0 && taken < DiagnosticsExporter::crashTexts; --i, ++taken) {
        const QString& path = crashFiles.at(i);
        try {
            read.generic["app-crash-" + QFileInfo(path).fileName().toStdString()] =
                archiveBytesOf(readFileTail(path, DiagnosticsExporter::crashTextLimit));
        } catch (...) {
            read.failures.append(QStringLiteral("the app crash ") + path + QStringLiteral(" could not be read: ") +
                                 errorText(std::current_exception()));
        }
    }
    return read;
}

} // namespace

// Takes addresses, domains and keys out of the logs and crash texts, on a worker thread (a megabyte of log takes a
// moment). The description is the user's own text and stays as written.
static QCoro::Task<void> scrubLogEntries(ArchiveEntries& extra, ArchiveEntries& generic) {
    // The lambda works on its own copies of both maps, so the worker shares no data with the
    // coroutine; the caller's maps are replaced after the await.
    auto scrubbing = platform::offThread([extra, generic]() mutable {
        // The snapshot in app-info.json is scrubbed too. The background core's zip is binary, and
        // rewriting it as text would damage it.
        for (auto* entries : {&extra, &generic})
            for (auto& [name, bytes] : *entries)
                if (name != "description.txt" && name != "background-core.zip")
                    bytes = report_scrubber::scrubUtf8(QByteArray::fromStdString(bytes)).toStdString();
        return std::pair{std::move(extra), std::move(generic)};
    });
    auto scrubbed = co_await scrubbing;
    extra = std::move(scrubbed.first);
    generic = std::move(scrubbed.second);
}

QByteArray tailOf(const QByteArray& bytes, qsizetype limit) {
    return bytes.size() <= limit ? bytes : bytes.right(limit);
}

DiagnosticsExporter::DiagnosticsExporter(platform::Ref ref)
    : AppLogger(QStringLiteral("Diagnostics")), ref_(std::move(ref)) {}

QCoro::Task<DiagnosticsExportResult> DiagnosticsExporter::exportArchive(QString description, bool unencrypted,
                                                                      std::function<void()> onScrubbed) {
    // Both are copied into the coroutine before its first await, so the steps after it need no
    // member of this object.
    platform::Ref ref = ref_;
    const Logger log = loggy();
    ArchiveEntries extra;
    ArchiveEntries generic;

    const QString trimmed = description.trimmed();
    // The limit counts UTF-16 units before the conversion: 4000 Cyrillic letters become 8000
    // bytes. A description of spaces only makes no entry.
    if (!trimmed.isEmpty())
        extra["description.txt"] = archiveBytesOf(trimmed.left(descriptionLimit).toUtf8());

    try {
        const auto snapshot = co_await collectAppDiagnostics(ref);
        // Invalid UTF-8 in a value is replaced in the output; the strict handler would throw and
        // lose the whole snapshot.
        extra["app-info.json"] = snapshot.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (...) {
        log.warning(QStringLiteral("collecting the app diagnostics failed: ") + errorText(std::current_exception()));
    }

    // Read here and handed to the worker as a list of its own, so the worker touches neither the
    // ring nor the ref.
    const QList<LogRecord> records = ref.read(logRingProvider)->view(std::nullopt, LoggingLevel::all);
    const LogPathResolver paths = co_await ref.readFuture(logPathResolverProvider);
    const AppDirectoriesEntity directories = co_await ref.readFuture(appDirectoriesProvider);
    // Forming a megabyte of lines and reading the files would stall the window: both happen on a worker.
    auto reading = platform::offThread([records, appFile = paths.appFile(), workingDir = directories.workingDir] {
        return readArchiveFiles(records, appFile, workingDir);
    });
    ReadFiles read = co_await reading;
    // The ring was read before this, so these lines are not in the archive being built.
    for (const QString& failure : read.failures)
        log.info(failure);
    // merge keeps an entry that is already there when names collide; the names used on the two
    // sides differ, so all of them move over.
    extra.merge(read.extra);
    generic.merge(read.generic);

    const auto core = ref.read(diagnosticsCoreProvider);
    // Without a core service this question throws outside any try and ends the export, as no core
    // could write the archive.
    if (!core->isSingleChannel()) {
        try {
            kcore::ExportDiagnosticsRequest request;
            // The inner zip is asked for unencrypted whatever the caller chose, because it becomes
            // an entry of the outer archive, to which that choice applies. Inline makes the reply
            // carry the bytes read from content() below.
            request.set_unencrypted(true);
            request.set_inline_(true);
            const auto reply =
                co_await core->background()->exportDiagnostics(request, CallLimit::deadline(backgroundCallLimit));
            const qsizetype size = static_cast<qsizetype>(reply.content().size());
            // Both limits must hold: beside 6 MiB of other entries only 1 MiB of the 7 is left, so
            // a zip of 1.5 MiB stays out although it is below its own 2 MiB limit. The sizes are
            // those before scrubbing.
            if (backgroundArchiveFits(size, entriesSize(extra) + entriesSize(generic)))
                extra["background-core.zip"] = reply.content();
            else
                log.info(QStringLiteral("the background core zip is too large to include: ") + QString::number(size) +
                         QStringLiteral(" bytes"));
        } catch (...) {
            log.info(QStringLiteral("no diagnostics from the background core: ") + errorText(std::current_exception()));
        }
    }

    // Nothing leaves the client with an address, a domain or a key in its logs or crash texts.
    co_await scrubLogEntries(extra, generic);
    // Runs before the core is called, so it says nothing about whether the archive gets written.
    if (onScrubbed)
        onScrubbed();

    kcore::ExportDiagnosticsRequest request;
    request.set_unencrypted(unencrypted);
    request.mutable_extra_files()->insert(extra.begin(), extra.end());
    request.mutable_generic_files()->insert(generic.begin(), generic.end());
    const auto reply = co_await core->foreground()->exportDiagnostics(request, CallLimit::deadline(archiveCallLimit));
    const QString path = QString::fromStdString(reply.path());
    log.info(QStringLiteral("diagnostics written to ") + path + QStringLiteral(", encrypted: ") +
             (reply.encrypted() ? QStringLiteral("true") : QStringLiteral("false")));
    // Whether the archive is encrypted is taken from the core's reply, not from the argument.
    co_return DiagnosticsExportResult{reply.encrypted(), path};
}

const platform::Provider<std::shared_ptr<DiagnosticsExporter>> diagnosticsExporterProvider{
    "diagnosticsExporterProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref& ref) { return std::make_shared<DiagnosticsExporter>(ref); }};
