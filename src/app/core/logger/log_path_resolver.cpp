/*
 * Builds log paths by joining fixed names to the working directory. The plain paths are returned
 * whether or not the file exists; only the crash lookup reads the disk, and it answers with a path
 * just when it found a regular file there.
 */
#include "core/logger/log_path_resolver.h"

#include <QDir>
#include <QFileInfo>

QString LogPathResolver::appFile() const {
    return QDir(workingDir_).filePath(QStringLiteral("app.log"));
}

QString LogPathResolver::appExportFile() const {
    return QDir(workingDir_).filePath(QStringLiteral("app-logs.txt"));
}

QString LogPathResolver::coreFile() const {
    return QDir(workingDir_).filePath(QStringLiteral("data/box.log"));
}

std::optional<QString> LogPathResolver::coreCrashFile() const {
    const QDir reports(QDir(workingDir_).filePath(QStringLiteral("crash_reports")));
    if (reports.exists()) {
        QStringList folders;
        for (const QFileInfo& entry : reports.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
            folders.append(entry.filePath());
        // "Newest" rests on the folder names sorting by time: walked from the back, "2024-05-02"
        // is tried before "2024-05-01".
        folders.sort();
        for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) {
            const QFileInfo goLog(QDir(*folder).filePath(QStringLiteral("go.log")));
            // isFile() follows links, so a link to a file needs its own test.
            if (goLog.isFile() && !goLog.isSymLink())
                return goLog.filePath();
        }
    }
    const QFileInfo crashReport(QDir(workingDir_).filePath(QStringLiteral("CrashReport-.log")));
    if (crashReport.isFile() && crashReport.size() > 0)
        return crashReport.filePath();
    return std::nullopt;
}
