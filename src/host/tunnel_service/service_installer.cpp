/*
 * Brings the service to a ready state, asking for administrator rights only when a first probe
 * finds it not ready. After the install script succeeds it probes repeatedly until the service
 * answers, the attempts run out or an abort is requested. If it is still not ready, the last
 * probe's findings are turned into a message that names the likeliest cause. The abort flag is
 * shared with the running child process and is never cleared, so an aborted installer stays
 * aborted.
 */
#include "tunnel_service/service_installer.h"

#include "tunnel_service/child_run.h"
#include "tunnel_service/service_files.h"
#include "tunnel_service/tunnel_commands.h"

#include <QStringDecoder>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace host {

namespace {

// pkexec's own exit codes: the authentication dialog was dismissed, or authorization failed or was refused.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

// Falls back to the numeric uid when the user database has no entry, so the script always gets a
// fourth argument.
QString loginName() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::getuid());
}

QString failure(const QString& reason) {
    return QString::fromLatin1(install_text::failedPrefix) + reason;
}

} // namespace

// commands is kept by reference and must outlive the installer.
ServiceInstaller::ServiceInstaller(TunnelCommands& commands, QString script, QString installPath,
                                   InstallLimits limits)
    : commands_(commands)
    , script_(std::move(script))
    , installPath_(std::move(installPath))
    , limits_(limits) {}

// Every probe goes through here, so that onProbed sees each result, including those made while
// waiting.
ServiceProbe ServiceInstaller::probe() {
    ServiceProbe found = commands_.probe();
    if (onProbed)
        onProbed(found);
    return found;
}

std::optional<QString> ServiceInstaller::ensureInstalledSync() {
    if (probe().ready)
        return std::nullopt;
    if (auto error = install())
        return error;
    // With the default limits the pauses alone add up to 50 times 100 ms, about 5 s; the time the
    // probes take comes on top.
    for (int attempt = 0; attempt < limits_.readyAttempts && !aborted_; ++attempt) {
        if (probe().ready)
            return std::nullopt;
        QThread::msleep(static_cast<unsigned long>(limits_.pause.count()));
    }
    // One more probe after the loop catches a service that came up during the last pause, and
    // supplies fresh facts for the messages below.
    const ServiceProbe last = probe();
    if (last.ready)
        return std::nullopt;
    if (!last.secret)
        return QString::fromLatin1(install_text::secretMissing);
    // Tested before the connection attempt, because a foreign listener would accept that too and
    // be reported as a different core.
    if (last.listener == PortListener::foreign)
        return QString::fromLatin1(install_text::foreignListener);
    if (loopbackPortAccepts(commands_.endpoint().port))
        return QString::fromLatin1(install_text::differentCore);
    return QString::fromLatin1(install_text::didNotStart);
}

std::optional<QString> ServiceInstaller::install() {
    if (script_.isEmpty())
        return QString::fromLatin1(install_text::missingFromBuild);
    // The child watches aborted_ through this pointer, which stays valid because runChild blocks
    // until it is done with it.
    ChildRequest request{QStringLiteral("pkexec"),
                         {QStringLiteral("/bin/bash"), script_, installPath_, loginName()},
                         ChildOutput::errorOutput,
                         16 * 1024,
                         limits_.prompt,
                         std::chrono::milliseconds(2'000),
                         &aborted_};
    const ChildOutcome outcome = runChild(request);
    if (!outcome.started)
        return failure(QString::fromLatin1(install_text::noPkexec));
    // Checked before signalled: a child ended for running too long usually counts as signalled
    // too, and the time-out is the more useful reason.
    if (outcome.timedOut)
        return failure(QString::fromLatin1(install_text::promptTimedOut));
    if (outcome.signalled)
        return failure(QString::fromLatin1(install_text::unknownError));
    if (outcome.exitCode == 0)
        return std::nullopt;
    if (outcome.exitCode == kPkexecDismissed)
        return QString::fromLatin1(install_text::cancelled);
    if (outcome.exitCode == kPkexecNotAuthorized)
        return failure(QString::fromLatin1(install_text::denied));
    // Any other exit code is treated as the script's own failure, and its error output, capped at
    // 16 KiB, becomes the reason shown.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString reason = QString(decoder.decode(outcome.output)).trimmed();
    return failure(reason.isEmpty() ? QString::fromLatin1(install_text::unknownError) : reason);
}

} // namespace host
