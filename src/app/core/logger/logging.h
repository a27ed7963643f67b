#pragma once

#include "core/logger/app_crash_store.h"
#include "core/logger/log_file_sink.h"
#include "core/logger/log_ring.h"
#include "core/logger/log_root.h"
#include "core/logger/logger.h"
#include "core/logger/resolved_in_order.h"

#include <QString>
#include <optional>
#include <vector>

// An error the UI toolkit caught while building, laying out or painting views.
struct ToolkitErrorReport {
    platform::Error exception;
    std::optional<platform::StackTrace> stackTrace;
    QString library;
    std::optional<QString> context;
    // Errors the toolkit considers expected.
    bool silent = false;
    QString exceptionText;
};

// The sinks of one log root: the in-memory ring (every record), the log file (SEVERE and above), and the crash
// texts written by the two error hooks. The process has one (Logging::process()); tests make their own.
// A file line that shows a stack trace not yet resolved is written once a worker has resolved it, after the lines
// before it; crash texts resolve on the spot, as the process may end right after.
class Logging {
public:
    explicit Logging(LogRoot& root);
    Logging(const Logging&) = delete;
    Logging& operator=(const Logging&) = delete;

    static Logging& process();

    LogRoot& root() { return root_; }
    LogRing& ring() { return ring_; }
    const LogFileSink& fileSink() const { return fileSink_; }
    AppCrashStore& crashStore() { return crashStore_; }

    // The root accepts every level and every record reaches the ring from now on.
    void start();
    // Opens the log file and attaches the file sink only when that succeeded.
    bool addFile(const QString& path);
    // An empty line, then "---- run started <local time>  ·  <identity> " and twenty "-", whatever the levels.
    void markRun(const QString& identity);
    bool openCrashStore(const QString& workingDir);

    void logToolkitError(const ToolkitErrorReport& report);
    // Answers true: the error has been handled.
    bool logUncaughtError(const platform::Error& error, const std::optional<platform::StackTrace>& stackTrace);

    // The file line of a record: the formatted record and, with an error, ": " and its text on the same line.
    static QString fileLineOf(const LogRecord& record);

private:
    Logger uncaughtLogger() { return Logger(QStringLiteral("app.uncaught"), &root_); }

    LogRoot& root_;
    LogRing ring_;
    LogFileSink fileSink_;
    AppCrashStore crashStore_;
    std::vector<platform::Subscription> sinks_;
    ResolvedInOrder fileLines_;
    bool ringAttached_ = false;
    bool fileAttached_ = false;
};

// The process's logging, for the entry point and the start-up steps.
void logStart();
bool logAddFile(const QString& path);
void logMarkRun(const QString& identity);
bool openAppCrashStore(const QString& workingDir);
void logToolkitError(const ToolkitErrorReport& report);
bool logUncaughtError(const platform::Error& error, const std::optional<platform::StackTrace>& stackTrace);
LogRing& logRing();
