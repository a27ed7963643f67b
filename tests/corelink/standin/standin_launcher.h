#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace testsupport {

// What a started core said about its readiness.
struct StandinReadiness {
    enum class Kind { Ready, Error, Exited, TimedOut };
    Kind kind = Kind::TimedOut;
    QByteArray certificatePem; // Ready: the decoded certificate (empty for a plaintext core)
    QString message;           // Error: the text after "KORVANE_CORE_ERROR "
    int exitCode = -1;         // Exited: the exit code
    quint16 port = 0;          // Ready: the port the core picked (port 0 asked for, or the asked one taken); else 0
};

// A loopback port held bound but not listening while the object lives: connections to it are refused, and no
// other program can take it meanwhile (a port merely found free a moment ago can be).
class ClosedLoopbackPort {
public:
    ClosedLoopbackPort();
    ~ClosedLoopbackPort();
    ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
    ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// Starts a stand-in core (or any program speaking its readiness protocol) with an argv list, waits for its
// readiness line within a bound, and stops it: standard input closed first, then SIGTERM, then SIGKILL.
class StandinLauncher {
public:
    StandinLauncher();
    ~StandinLauncher();
    StandinLauncher(const StandinLauncher&) = delete;
    StandinLauncher& operator=(const StandinLauncher&) = delete;

    // korvane-core and libkorvane-core.so in $QUILLMARSH_BIN_DIR, else in the build tree's bin/.
    static QString corePath();
    static QString libraryPath();
    // A loopback port that was free a moment ago. Only for the core library, which cannot report a port it picked:
    // anything else listens on port 0 and reports its port, or uses a ClosedLoopbackPort.
    static quint16 freeLoopbackPort();
    // "core --base-dir <root>/base --working-dir <root>/work --temp-dir <root>/tmp --listen 127.0.0.1:<port>
    // --mode 1 --owner-pid <this process>", the command line the client uses. Port 0: the core picks one and
    // names it in its readiness line.
    static QStringList companionArguments(const QString& root, quint16 port);

    // `environment` entries are added to this process's environment.
    bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = {});
    StandinReadiness waitForReadiness(std::chrono::milliseconds timeout = std::chrono::seconds(15));

    void closeStdin();
    // The exit code once the process has ended within the timeout; nothing if it still runs (or crashed).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // Ends the process however it takes; returns its exit code when it exited normally.
    std::optional<int> stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

    QByteArray standardOutput();
    QByteArray standardError();
    QProcess& process() { return process_; }

private:
    void drain();

    QProcess process_;
    QByteArray stdout_;
    QByteArray stderr_;
};

} // namespace testsupport
