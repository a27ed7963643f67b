/*
 * Runs a core process for tests and turns its output into results. After start, waitForReadiness
 * reads standard output line by line until a ready line, an error line, an exit or the deadline;
 * stop then ends the process in steps of growing force. Lines read while waiting are kept in
 * stdout_, to which standardOutput adds the rest, and drain collects standard error into stderr_
 * along the way. A new start clears both buffers, so they describe one run.
 */
#include "standin_launcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The trailing space parts the word from its values. Lines are trimmed before they are compared,
// so a ready line without values has lost that space and must be matched against the trimmed form.
const QByteArray kReady = QByteArrayLiteral("KORVANE_CORE_READY ");
const QByteArray kError = QByteArrayLiteral("KORVANE_CORE_ERROR ");
const QByteArray kPortWord = QByteArrayLiteral("port=");

// The build tree puts test programs in tests/ and everything the program loads in bin/, side by side.
QString binDir() {
    // A variable that is set but empty counts as unset.
    const auto configured = qEnvironmentVariable("QUILLMARSH_BIN_DIR");
    return !configured.isEmpty() ? configured : QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
}

} // namespace

ClosedLoopbackPort::ClosedLoopbackPort() {
    // No SO_REUSEADDR: nothing else may bind the port while this socket holds it.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port makes the system choose one, and getsockname then reads the choice back in
    // network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // If any step fails, port_ stays 0, which is how a caller can tell that no port is held.
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
}

ClosedLoopbackPort::~ClosedLoopbackPort() {
    if (fd_ >= 0)
        ::close(fd_);
}

StandinLauncher::StandinLauncher() {
    // Log text on standard error must not mix with the readiness lines parsed from standard
    // output.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
}

StandinLauncher::~StandinLauncher() {
    // Destroying a QProcess that still runs kills it at once; stopping first gives the program its
    // chance to exit cleanly.
    stop();
}

QString StandinLauncher::corePath() {
    return binDir() + QStringLiteral("/korvane-core");
}

QString StandinLauncher::libraryPath() {
    return binDir() + QStringLiteral("/libkorvane-core.so");
}

quint16 StandinLauncher::freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QStringList StandinLauncher::companionArguments(const QString& root, quint16 port) {
    // Each word is its own list element, so a root path with spaces needs no quoting.
    return {QStringLiteral("core"),
            QStringLiteral("--base-dir"),
            root + QStringLiteral("/base"),
            QStringLiteral("--working-dir"),
            root + QStringLiteral("/work"),
            QStringLiteral("--temp-dir"),
            root + QStringLiteral("/tmp"),
            QStringLiteral("--listen"),
            QStringLiteral("127.0.0.1:%1").arg(port),
            QStringLiteral("--mode"),
            QStringLiteral("1"),
            QStringLiteral("--owner-pid"),
            QString::number(QCoreApplication::applicationPid())};
}

bool StandinLauncher::start(const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& environment) {
    auto merged = QProcessEnvironment::systemEnvironment();
    // An entry that exists in both environments takes the caller's value.
    merged.insert(environment);
    process_.setProcessEnvironment(merged);
    stdout_.clear();
    stderr_.clear();
    process_.start(program, arguments);
    // True means only that the program was launched, within 5 s; whether it serves is for
    // waitForReadiness to say.
    return process_.waitForStarted(5000);
}

void StandinLauncher::drain() {
    stderr_ += process_.readAllStandardError();
}

StandinReadiness StandinLauncher::waitForReadiness(std::chrono::milliseconds timeout) {
    StandinReadiness readiness;
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        // Complete lines are handled before the exit and deadline checks, so a core that reported
        // and then ended at once still counts as ready or failed with its message.
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            stdout_ += line + '\n';
            if (line.startsWith(kReady.trimmed())) {
                readiness.kind = StandinReadiness::Kind::Ready;
                // "[<certificate>] [port=<N>]"
                for (const QByteArray& word : line.mid(kReady.size()).split(' ')) {
                    if (word.startsWith(kPortWord)) {
                        // Text that is not a number converts to 0, the same value as when no port
                        // is named.
                        readiness.port = static_cast<quint16>(word.mid(kPortWord.size()).toUInt());
                    } else if (!word.isEmpty()) {
                        // Whatever lacks the port prefix is taken as the certificate; a word that
                        // is not valid base64 leaves it empty.
                        const auto decoded =
                            QByteArray::fromBase64Encoding(word, QByteArray::AbortOnBase64DecodingErrors);
                        readiness.certificatePem = decoded ? *decoded : QByteArray();
                    }
                }
                return readiness;
            }
            if (line.startsWith(kError)) {
                readiness.kind = StandinReadiness::Kind::Error;
                readiness.message = QString::fromUtf8(line.mid(kError.size()));
                return readiness;
            }
        }
        drain();
        if (process_.state() == QProcess::NotRunning) {
            // The last output may have arrived after the line loop ended, so it is read before an
            // exit is reported.
            if (process_.canReadLine())
                continue;
            readiness.kind = StandinReadiness::Kind::Exited;
            readiness.exitCode = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
            return readiness;
        }
        if (deadline.hasExpired())
            return readiness;
        // Waking at least every 100 ms lets a core that is silent on standard output still have
        // its errors drained and its exit noticed.
        process_.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100)));
    }
}

void StandinLauncher::closeStdin() {
    process_.closeWriteChannel();
}

std::optional<int> StandinLauncher::waitForExit(std::chrono::milliseconds timeout) {
    // waitForFinished returns false for a process that has already ended, so that case has to skip
    // the wait.
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(static_cast<int>(timeout.count())))
        return std::nullopt;
    drain();
    if (process_.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_.exitCode();
}

std::optional<int> StandinLauncher::stop(std::chrono::milliseconds grace) {
    if (process_.state() == QProcess::NotRunning)
        return process_.exitStatus() == QProcess::NormalExit ? std::optional(process_.exitCode()) : std::nullopt;
    closeStdin();
    if (auto code = waitForExit(grace))
        return code;
    // With the default grace the steps can take 3 s for closed input, 3 s after this signal and 5
    // s after the kill, about 11 s in all. A crash also gives no code, and the remaining steps
    // then find nothing to end.
    process_.terminate();
    if (auto code = waitForExit(grace))
        return code;
    process_.kill();
    process_.waitForFinished(5000);
    drain();
    return std::nullopt;
}

QByteArray StandinLauncher::standardOutput() {
    // This consumes unread output, including a readiness line, so call it after waitForReadiness
    // and not before.
    stdout_ += process_.readAllStandardOutput();
    return stdout_;
}

QByteArray StandinLauncher::standardError() {
    drain();
    return stderr_;
}

} // namespace testsupport
