#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

// The log file (owner only). Off until open() succeeds; lines are appended synchronously, one open and close per
// line, so a line is on disk before the logging call returns. Whenever the file grows above 1 MiB, at the start or
// during a run, it is cut to the whole lines within its last 256 KiB.
class LogFileSink {
public:
    static constexpr qint64 cutAboveBytes = 1024 * 1024;
    static constexpr qint64 keepBytes = 256 * 1024;

    // Makes the parent folders, cuts a file above 1 MiB and creates it when missing.
    // On any failure the sink stays off.
    bool open(const QString& path);
    const std::optional<QString>& path() const { return path_; }

    // Appends the line and "\n" as UTF-8; failures are ignored.
    void writeLine(const QString& line) const;

private:
    std::optional<QString> path_;
};

// Replaces the file's content with the lines joined by "\n" (no newline after the last), atomically, off the
// GUI thread. Throws std::runtime_error when the file cannot be written.
QCoro::Task<void> writeLinesToFile(QString path, QStringList lines);
