#pragma once

#include "core/logger/logger.h"
#include "state/providers.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

// An archive the core wrote, and whether it is encrypted.
struct DiagnosticsExportResult {
    bool encrypted = false;
    QString file;

    bool operator==(const DiagnosticsExportResult&) const = default;
};

// Puts the description, the client's snapshot, its logs and recent crash texts (and a separate core's own
// diagnostics) into one archive that the foreground core writes. Only the foreground core's failure to write the
// archive fails an export; every other part that fails is logged and left out.
class DiagnosticsExporter : private AppLogger {
public:
    static constexpr qsizetype descriptionLimit = 4000;
    static constexpr qsizetype memoryLogLimit = 1024 * 1024;
    static constexpr qsizetype logFileLimit = 256 * 1024;
    static constexpr qsizetype crashTextLimit = 128 * 1024;
    static constexpr int crashTexts = 5;
    static constexpr qsizetype backgroundArchiveLimit = 2 * 1024 * 1024;
    static constexpr qsizetype totalLimit = 7 * 1024 * 1024;
    static constexpr std::chrono::seconds backgroundCallLimit{5};
    // The foreground core writes the archive from entries in memory; longer than this means it is stuck.
    static constexpr std::chrono::seconds archiveCallLimit{60};

    explicit DiagnosticsExporter(platform::Ref ref);

    // onScrubbed runs once the logs and crash texts had their addresses, domains and keys taken out.
    QCoro::Task<DiagnosticsExportResult> exportArchive(QString description, bool unencrypted = false,
                                                       std::function<void()> onScrubbed = {});

    // Whether a separate core's archive of `size` bytes goes in beside entries of `others` bytes.
    static bool backgroundArchiveFits(qsizetype size, qsizetype others) {
        return size <= backgroundArchiveLimit && size <= totalLimit - others;
    }

private:
    platform::Ref ref_;
};

// The last `limit` bytes of `bytes` (a cut may fall inside a character).
QByteArray tailOf(const QByteArray& bytes, qsizetype limit);

extern const platform::Provider<std::shared_ptr<DiagnosticsExporter>> diagnosticsExporterProvider;
