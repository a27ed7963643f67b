#pragma once

#include "async/clock.h"
#include "korvanecore/core_interface/core_launch_limits.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// A failed start of the companion core; its message is its description.
class CoreProcessException : public std::runtime_error {
public:
    explicit CoreProcessException(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// A start given up by its owner (the interface going away) before the core reported readiness.
class CoreStartAbandoned : public CoreProcessException {
public:
    CoreStartAbandoned();
};

class CoreProcess;

// The owner's hold on its starts: abandon() ends the one still waiting for readiness, so its child, its wait and
// the process object go at once instead of at the readiness limit.
class CoreStarts {
public:
    void abandon();

private:
    friend class CoreProcess;
    std::weak_ptr<CoreProcess> waiting_;
};

struct CoreProcessOptions {
    QString baseDir;
    QString workingDir;
    QString tempDir;
    QString executable;
    QString listen; // "127.0.0.1:<port>"
    int mode = 1;
    bool debug = false;
    QString secret; // handed to the child in KORVANE_CORE_SECRET only
};

// One started companion core: spawned with an argv list in a process group of its own, adopted once it reports
// readiness, stopped by closing its standard input (then SIGKILL to the whole group). Lives on the GUI thread.
class CoreProcess : public QObject, public std::enable_shared_from_this<CoreProcess> {
    Q_OBJECT
public:
    ~CoreProcess() override;

    // The process once it is ready; throws CoreProcessException (an error line, an exit before readiness, no
    // readiness within the limit, a bad certificate payload) or when it cannot be spawned. A failed child is sent
    // SIGTERM. `starts`, when given, can abandon the start while it waits (CoreStartAbandoned).
    static QCoro::Task<std::shared_ptr<CoreProcess>> start(CoreProcessOptions options, platform::Clock& clock,
                                                           CoreLaunchLimits limits = {},
                                                           std::shared_ptr<CoreStarts> starts = nullptr);

    // The command line after the program.
    static QStringList arguments(const CoreProcessOptions& options, qint64 ownerPid);
    // "stderr<MODE>.log" in the "data" folder of the working folder.
    static QString stderrFileFor(const QString& workingDir, int mode);

    // Closes standard input, waits up to `grace`, then kills. A second call only waits for the exit.
    QCoro::Task<void> stop(std::chrono::milliseconds grace, platform::Clock& clock,
                           std::chrono::milliseconds afterKill = std::chrono::seconds(5));
    // Resolves once the process has ended (at once when it has); holds the process until then.
    static QCoro::Task<void> waitForExit(std::shared_ptr<CoreProcess> process);

    std::optional<QString> crashReason() const;
    // The headline of the crash file when it was written during this run (from 1 s before `startedAt`), else of
    // the standard-error tail.
    static std::optional<QString> crashReasonOf(const QString& file, const QStringList& tail,
                                                const QDateTime& startedAt);
    // The first panic or fatal-error line, else the first signal line, else the first exception line; cut to 300
    // characters and "…".
    static std::optional<QString> crashHeadline(const QString& text);

    qint64 pid() const { return pid_; }
    const QString& serverCertificatePem() const { return serverCertificatePem_; }
    // The port the core reported when ready (it picked one: port 0 was asked for, or the one asked for was taken);
    // 0 when it named none.
    quint16 port() const { return port_; }
    const QDateTime& startedAt() const { return startedAt_; }
    const QStringList& stderrTail() const { return stderrTail_; }
    const QString& stderrFile() const { return stderrFile_; }
    bool stopping() const { return stopping_; }
    bool hasExited() const { return exited_; }
    // The exit status, or minus the signal number when the process was killed.
    int exitCode() const { return exitCode_; }

Q_SIGNALS:
    void exited(int exitCode);

private:
    friend class CoreStarts;
    CoreProcess();
    static void release(CoreProcess* process);
    // Sends `signal` to the core's process group (the core and whatever it started), then to the core itself.
    void signalGroup(int signal);
    void readStandardOutput();
    void readStandardError();
    void addStderrLine(const QByteArray& bytes);
    void handleLine(const QByteArray& line);
    void onFinished(int code, QProcess::ExitStatus status);
    void settle(std::exception_ptr failure);

    QProcess process_;
    qint64 pid_ = 0;
    QDateTime startedAt_;
    QString stderrFile_;
    QStringList stderrTail_;
    QByteArray stderrPartial_;
    QString serverCertificatePem_;
    quint16 port_ = 0;
    bool stopping_ = false;
    bool exited_ = false;
    int exitCode_ = 0;
    // Readiness: settled once, by the first readiness or error line, an early exit or the time limit.
    bool settled_ = false;
    std::exception_ptr failure_;
    std::coroutine_handle<> readinessWaiter_;
    std::vector<std::coroutine_handle<>> exitWaiters_;
    QByteArray stdoutPartial_;
};
