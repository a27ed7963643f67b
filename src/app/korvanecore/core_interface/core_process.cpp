/*
 * Runs the companion core as a child process and turns its output into a result that coroutines
 * can wait for. start() spawns the child and suspends until settle() is called by a readiness or
 * error line, a failed spawn, an early exit, the time limit or abandon(); the first of these
 * decides. Output passes through takeLines() into handleLine() and a short standard-error tail,
 * which crashReason() falls back on. onFinished() drains what is left, then wakes those in
 * waitForExit(), among them stop(). The waiter handles and flags have no lock, so everything must
 * stay on one thread.
 */
#include "korvanecore/core_interface/core_process.h"

#include "async/wait_at_most.h"
#include "core/logger/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <kcore.pb.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The trailing space belongs to each prefix, so cutting off the prefix's length leaves just the
// payload.
const QByteArray kReady = QByteArrayLiteral("KORVANE_CORE_READY ");
const QByteArray kError = QByteArrayLiteral("KORVANE_CORE_ERROR ");
const QByteArray kPortWord = QByteArrayLiteral("port=");
constexpr int kTailLines = 50;
constexpr qsizetype kMaxLine = 1 << 20;   // a readiness line is a few kilobytes
constexpr qint64 kMaxCrashFile = 4 << 20; // a crash trace is read up to this size
constexpr qsizetype kHeadlineLength = 300;

// The logger is built on first use, which keeps it independent of the order in which static
// objects are initialised.
const Logger& log() {
    static const Logger logger = infraLogger(QStringLiteral("CoreProcess"));
    return logger;
}

// Splits complete lines off `buffer`, dropping a line that grows beyond the bound.
QList<QByteArray> takeLines(QByteArray& buffer, const QByteArray& incoming) {
    // A pipe read can end in the middle of a line, so the rest waits in `buffer` for the next
    // call: "ab" followed by "c\nde" yields "abc" and leaves "de".
    buffer += incoming;
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype end; (end = buffer.indexOf('\n', start)) >= 0; start = end + 1) {
        QByteArray line = buffer.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines << line;
    }
    buffer.remove(0, start);
    if (buffer.size() > kMaxLine)
        buffer.clear();
    return lines;
}

} // namespace

// Stored as UTF-8, which message() relies on when it converts what() back.
CoreProcessException::CoreProcessException(const QString& message)
    : std::runtime_error(message.toStdString()) {}

CoreStartAbandoned::CoreStartAbandoned()
    : CoreProcessException(QStringLiteral("the start was given up before the core was ready")) {}

void CoreStarts::abandon() {
    // The strong reference keeps the process alive while settle() resumes start(), which drops its
    // own. If the start has already settled, settle() does nothing and a ready core keeps running.
    if (const auto waiting = std::exchange(waiting_, {}).lock())
        waiting->settle(std::make_exception_ptr(CoreStartAbandoned()));
}

CoreProcess::CoreProcess() {
    // Only standard output is searched for readiness lines, so the two streams must not be merged.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // Its own process group, so that ending the core ends what it started too, even when the core itself ignores
    // SIGTERM. Runs in the child between fork and exec: only async-signal-safe calls.
    process_.setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(&process_, &QProcess::readyReadStandardOutput, this, &CoreProcess::readStandardOutput);
    connect(&process_, &QProcess::readyReadStandardError, this, &CoreProcess::readStandardError);
    connect(&process_, &QProcess::finished, this, &CoreProcess::onFinished);
}

CoreProcess::~CoreProcess() = default;

void CoreProcess::release(CoreProcess* process) {
    // A child still running is ended with its group (SIGTERM, SIGKILL after 5 s); the object goes once its exit has
    // been seen, so no wait blocks here.
    if (process->process_.state() != QProcess::NotRunning) {
        // With this set, onFinished() also kills whatever is left of the group once the core
        // itself has exited.
        process->stopping_ = true;
        connect(&process->process_, &QProcess::finished, process, &QObject::deleteLater);
        process->signalGroup(SIGTERM);
        // Passing `process` as the context cancels the timer if the object is deleted first, so
        // the signal can't reach a later process that was given the same pid.
        QTimer::singleShot(5000, process, [process] { process->signalGroup(SIGKILL); });
        return;
    }
    process->deleteLater();
}

// A negative pid addresses a whole group: for pid 4242 the call is kill(-4242, signal). The core
// is then signalled directly as well, which still reaches it if the child has not yet run setpgid
// and the group does not exist.
void CoreProcess::signalGroup(int signal) {
    // pid 0 would name our own group: never.
    if (pid_ > 0)
        ::kill(static_cast<pid_t>(-pid_), signal);
    if (process_.state() != QProcess::NotRunning) {
        if (signal == SIGKILL)
            process_.kill();
        else
            process_.terminate();
    }
}

// Each value is a list element of its own and no shell is involved, so paths with spaces need no
// quoting. The secret is left out because a command line can be read by other processes.
QStringList CoreProcess::arguments(const CoreProcessOptions& options, qint64 ownerPid) {
    QStringList arguments{QStringLiteral("core"),
                          QStringLiteral("--base-dir"),
                          options.baseDir,
                          QStringLiteral("--working-dir"),
                          options.workingDir,
                          QStringLiteral("--temp-dir"),
                          options.tempDir,
                          QStringLiteral("--listen"),
                          options.listen,
                          QStringLiteral("--mode"),
                          QString::number(options.mode),
                          QStringLiteral("--owner-pid"),
                          QString::number(ownerPid)};
    if (options.debug)
        arguments << QStringLiteral("--debug");
    // Another user's core may hold the port: the core then serves on a free one and names it when ready.
    arguments << QStringLiteral("--port-fallback");
    return arguments;
}

// A mode known to the SetupMode enum contributes its name, any other number its digits.
// crashReason() looks in this file, so the path has to match the one the core writes to.
QString CoreProcess::stderrFileFor(const QString& workingDir, int mode) {
    const QString name = kcore::SetupMode_IsValid(mode)
                             ? QString::fromStdString(kcore::SetupMode_Name(static_cast<kcore::SetupMode>(mode)))
                             : QString::number(mode);
    return QDir(workingDir).filePath(QStringLiteral("data/stderr") % name % QStringLiteral(".log"));
}

QCoro::Task<std::shared_ptr<CoreProcess>> CoreProcess::start(CoreProcessOptions options, platform::Clock& clock,
                                                             CoreLaunchLimits limits,
                                                             std::shared_ptr<CoreStarts> starts) {
    // The deleter is release() because destroying a QProcess whose child still runs kills the
    // child and blocks until it has ended.
    std::shared_ptr<CoreProcess> core(new CoreProcess, &CoreProcess::release);
    // Taken before the spawn, so that a crash file written by this run can't look older than the
    // run.
    core->startedAt_ = clock.now();
    core->stderrFile_ = stderrFileFor(options.workingDir, options.mode);

    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVANE_CORE_SECRET"), options.secret);
    core->process_.setProcessEnvironment(environment);
    core->process_.setWorkingDirectory(QFileInfo(options.executable).absolutePath());
    core->process_.setProgram(options.executable);
    core->process_.setArguments(arguments(options, QCoreApplication::applicationPid()));

    // The timer holds only a weak pointer, so a pending limit does not keep the process object
    // alive. With the default of 60000 ms the message reads "within 60 s"; once the start has
    // settled, firing has no effect.
    const auto timer = clock.schedule(limits.readiness, [weak = std::weak_ptr(core), limits] {
        if (const auto alive = weak.lock())
            alive->settle(std::make_exception_ptr(CoreProcessException(
                QStringLiteral("the core was not ready within %1 s").arg(limits.readiness.count() / 1000.0))));
    });
    // Spawning is a fork and exec; QProcess reports a failure through errorOccurred, which settles below.
    connect(&core->process_, &QProcess::errorOccurred, core.get(), [raw = core.get()](QProcess::ProcessError error) {
        // Other errors, such as a crash, are left to onFinished(). A failed spawn emits no
        // finished signal, so without this handler the start would wait for the whole readiness
        // limit.
        if (error != QProcess::FailedToStart)
            return;
        // A missing program fails at the change into its folder first, which would read "chdir: No such file or
        // directory".
        const QFileInfo program(raw->process_.program());
        const QString reason =
            !program.exists()         ? QStringLiteral("the core program was not found: ") + program.filePath()
            : !program.isExecutable() ? QStringLiteral("the core program can not be run: ") + program.filePath()
                                      : raw->process_.errorString();
        raw->settle(std::make_exception_ptr(CoreProcessException(reason)));
    });
    core->process_.start(QIODevice::ReadWrite);
    // Stays 0 when the spawn failed, which signalGroup() and onFinished() check before they signal
    // a group.
    core->pid_ = core->process_.processId();
    if (core->pid_ > 0)
        log().info(QStringLiteral("core process ") % QString::number(core->pid_) % QStringLiteral(" started: ") %
                   options.executable);

    struct ReadinessAwaiter {
        CoreProcess& core;
        // The spawn can fail inside start() above, before anything waits here. Suspending after
        // that would hang, since settle() resumes a waiter only once.
        bool await_ready() const noexcept { return core.settled_; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { core.readinessWaiter_ = waiter; }
        void await_resume() const noexcept {}
    };
    // One start is tracked at a time: a later start with the same CoreStarts replaces this entry.
    if (starts)
        starts->waiting_ = core;
    co_await ReadinessAwaiter{*core};

    if (core->failure_) {
        // The exception also drops this coroutine's reference. If that was the last one and the
        // child ignores SIGTERM, release() follows with SIGKILL after 5 s.
        if (core->process_.state() != QProcess::NotRunning)
            core->signalGroup(SIGTERM);
        std::rethrow_exception(core->failure_);
    }
    co_return core;
}

// Only the first outcome counts; a null `failure` means ready. The waiter is taken out before it
// is resumed because start() continues inside this call, so all state it reads must be set
// beforehand.
void CoreProcess::settle(std::exception_ptr failure) {
    if (settled_)
        return;
    settled_ = true;
    failure_ = std::move(failure);
    if (auto waiter = std::exchange(readinessWaiter_, {}))
        waiter.resume();
}

void CoreProcess::readStandardOutput() {
    for (const QByteArray& line : takeLines(stdoutPartial_, process_.readAllStandardOutput()))
        handleLine(line);
}

// Readiness and error prefixes matter only until the start has settled. Afterwards such a line is
// just logged like any other output.
void CoreProcess::handleLine(const QByteArray& line) {
    if (!settled_ && line.startsWith(kReady)) {
        // "<certificate>", then " port=<N>" when the core picked its own port (port 0 asked for, or the one asked
        // for held by another program).
        const QList<QByteArray> words = line.mid(kReady.size()).trimmed().split(' ');
        // Strict decoding turns a damaged certificate into a failed start instead of a shortened
        // PEM text.
        const auto decoded = QByteArray::fromBase64Encoding(words.value(0), QByteArray::AbortOnBase64DecodingErrors);
        uint port = 0;
        // A lone certificate is valid and leaves the port at 0. With a second word, "port=17081"
        // gives 17081, while "port=0", "port=70000" and any other word are refused, as are three
        // or more words.
        bool portValid = words.size() == 1;
        if (words.size() == 2 && words[1].startsWith(kPortWord)) {
            port = words[1].mid(kPortWord.size()).toUInt(&portValid);
            portValid = portValid && port > 0 && port <= 65535;
        }
        if (!decoded || !portValid) {
            settle(std::make_exception_ptr(
                CoreProcessException(QStringLiteral("the readiness line carries no valid certificate"))));
            return;
        }
        // Port and certificate are stored before settle(), since the caller of start() may read
        // them before settle() returns.
        port_ = quint16(port);
        serverCertificatePem_ = QString::fromUtf8(*decoded);
        settle(nullptr);
        return;
    }
    if (!settled_ && line.startsWith(kError)) {
        settle(std::make_exception_ptr(CoreProcessException(QString::fromUtf8(line.mid(kError.size())))));
        return;
    }
    if (!line.trimmed().isEmpty())
        log().debug(QStringLiteral("core: ") % QString::fromUtf8(line));
}

void CoreProcess::readStandardError() {
    for (const QByteArray& line : takeLines(stderrPartial_, process_.readAllStandardError()))
        addStderrLine(line);
}

void CoreProcess::addStderrLine(const QByteArray& bytes) {
    if (bytes.trimmed().isEmpty())
        return;
    const QString line = QString::fromUtf8(bytes);
    log().debug(QStringLiteral("core: ") % line);
    // Keeps the newest 50 lines: the 51st pushes out the first.
    stderrTail_ << line;
    if (stderrTail_.size() > kTailLines)
        stderrTail_.removeFirst();
}

void CoreProcess::onFinished(int code, QProcess::ExitStatus status) {
    // Whatever the core started and left behind goes with it when we asked it to end.
    if (stopping_ && pid_ > 0)
        ::kill(static_cast<pid_t>(-pid_), SIGKILL);
    // QProcess has read both pipes to their end before it reports the exit.
    readStandardOutput();
    readStandardError();
    // A last line without a newline is still in the buffer. Handling it now lets an error line cut
    // short by the exit fail the start with its own text rather than the general message below.
    if (!stdoutPartial_.isEmpty())
        handleLine(std::exchange(stdoutPartial_, {}));
    if (!stderrPartial_.isEmpty())
        addStderrLine(std::exchange(stderrPartial_, {}));
    // Set before anyone is resumed, so that code running from here on which calls stop() or
    // waitForExit() returns at once instead of joining a list that is not served again.
    exited_ = true;
    // A core that returns 2 gives 2; one ended by SIGKILL gives -9.
    exitCode_ = status == QProcess::NormalExit ? code : -code;
    if (!settled_) {
        const auto reason = crashReason();
        QString message =
            QStringLiteral("the core exited (") % QString::number(exitCode_) % QStringLiteral(") before it was ready");
        if (reason)
            message += QStringLiteral(": ") % *reason;
        settle(std::make_exception_ptr(CoreProcessException(message)));
    }
    const auto self = weak_from_this().lock(); // waiters may let go of the last reference
    // The list is moved out first, because a resumed waiter could otherwise change it during the
    // loop.
    for (auto waiter : std::exchange(exitWaiters_, {}))
        waiter.resume();
    Q_EMIT exited(exitCode_);
}

QCoro::Task<void> CoreProcess::waitForExit(std::shared_ptr<CoreProcess> process) {
    struct ExitAwaiter {
        CoreProcess& core;
        bool await_ready() const noexcept { return core.exited_; }
        void await_suspend(std::coroutine_handle<> waiter) { core.exitWaiters_.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    // `process` is a by-value parameter and so lives in the coroutine frame, which keeps the
    // object alive until the exit.
    co_await ExitAwaiter{*process};
}

QCoro::Task<void> CoreProcess::stop(std::chrono::milliseconds grace, platform::Clock& clock,
                                    std::chrono::milliseconds afterKill) {
    auto self = shared_from_this();
    if (exited_)
        co_return;
    // The first caller does the stopping; later callers wait for the exit without a limit of their
    // own.
    if (std::exchange(stopping_, true)) {
        co_await waitForExit(self);
        co_return;
    }
    // End of input is the request to stop, and no signal is sent during the grace period.
    process_.closeWriteChannel();
    if (co_await platform::waitAtMost(waitForExit(self), grace, clock))
        co_return;
    log().warning(QStringLiteral("core process ") % QString::number(pid_) %
                  QStringLiteral(" did not stop in time, killing it"));
    signalGroup(SIGKILL);
    // The outcome of this last wait is not looked at, so stop() can return with hasExited() still
    // false.
    co_await platform::waitAtMost(waitForExit(self), afterKill, clock);
}

std::optional<QString> CoreProcess::crashReason() const {
    return crashReasonOf(stderrFile_, stderrTail_, startedAt_);
}

std::optional<QString> CoreProcess::crashReasonOf(const QString& file, const QStringList& tail,
                                                  const QDateTime& startedAt) {
    const QFileInfo info(file);
    // An older file comes from an earlier run, whose crash must not be reported for this one. For
    // a start at 12:00:05, a file stamped 12:00:04 counts and one stamped 12:00:03 does not.
    if (info.exists() && info.lastModified() >= startedAt.addSecs(-1)) {
        QFile crash(file);
        if (!crash.open(QIODevice::ReadOnly)) {
            log().debug(QStringLiteral("cannot read the core crash output: ") % crash.errorString());
        } else {
            const qint64 size = crash.size();
            // Of a larger file only the end is read: for 6 MiB, reading begins at 2 MiB, possibly
            // in the middle of a line.
            if (size > kMaxCrashFile)
                crash.seek(size - kMaxCrashFile);
            if (auto headline = crashHeadline(QString::fromUtf8(crash.read(kMaxCrashFile))))
                return headline;
        }
    }
    // Reached when the file is missing, too old or unreadable, and also when it holds no headline.
    return crashHeadline(tail.join(u'\n'));
}

std::optional<QString> CoreProcess::crashHeadline(const QString& text) {
    static const QRegularExpression signalLine(QStringLiteral("^SIG[A-Z]+: "));
    static const QRegularExpression exceptionLine(QStringLiteral("^Exception 0x[0-9a-fA-F]+"));
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = line.trimmed();
    const auto find = [&lines](const auto& matches) -> std::optional<QString> {
        for (const QString& line : lines)
            if (matches(line))
                return line;
        return std::nullopt;
    };
    auto headline = find([](const QString& line) {
        return line.startsWith(QStringLiteral("panic: ")) || line.startsWith(QStringLiteral("fatal error: "));
    });
    if (!headline)
        headline = find([](const QString& line) { return signalLine.match(line).hasMatch(); });
    if (!headline)
        headline = find([](const QString& line) { return exceptionLine.match(line).hasMatch(); });
    // A longer headline becomes 301 characters, the ellipsis included.
    if (headline && headline->size() > kHeadlineLength)
        *headline = headline->left(kHeadlineLength) % u'…';
    return headline;
}
