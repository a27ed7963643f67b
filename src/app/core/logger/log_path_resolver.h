#pragma once

#include <QString>
#include <optional>

// Where the logs live, below the working directory: the client's error log "app.log", the export target
// "app-logs.txt", the core's log "data/box.log" and the core's last crash text.
class LogPathResolver {
public:
    explicit LogPathResolver(QString workingDir)
        : workingDir_(std::move(workingDir)) {}

    const QString& workingDir() const { return workingDir_; }
    QString appFile() const;
    QString appExportFile() const;
    QString coreFile() const;
    // "go.log" of the newest folder of "crash_reports" that has one; else "CrashReport-.log" when it is not empty;
    // else none. Looks at the disk on every call.
    std::optional<QString> coreCrashFile() const;

    bool operator==(const LogPathResolver&) const = default;

private:
    QString workingDir_;
};
