/*
 * Runs one child process to its end on the calling thread and reports how it ended with a capped
 * copy of one output stream. The loop alternates a short wait with draining the pipe and checking
 * the clock, so output, a termination request and the time limit are handled on the same thread.
 * Ending the child goes in two stages, a polite terminate and then a kill once the grace has
 * passed.
 */
#include "tunnel_service/child_run.h"

#include <QElapsedTimer>
#include <QProcess>

namespace host {

namespace {

constexpr int kPollMs = 50;

// Bytes past max are dropped, but the caller has already read them from the pipe, which keeps the
// child writing.
void keep(QByteArray& kept, const QByteArray& chunk, qsizetype max) {
    if (kept.size() < max)
        kept.append(chunk.left(max - kept.size()));
}

} // namespace

ChildOutcome runChild(const ChildRequest& request) {
    ChildOutcome outcome;
    QProcess child;
    child.setProgram(request.program);
    child.setArguments(request.arguments);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    if (request.keep == ChildOutput::errorOutput)
        child.setStandardOutputFile(QProcess::nullDevice());
    else
        child.setStandardErrorFile(QProcess::nullDevice());
    const auto drain = [&] {
        keep(outcome.output,
             request.keep == ChildOutput::errorOutput ? child.readAllStandardError() : child.readAllStandardOutput(),
             request.maxKept);
    };

    child.start();
    if (!child.waitForStarted(static_cast<int>(request.limit.count())))
        return outcome;
    outcome.started = true;

    // The clock starts only once the child runs, so time spent starting does not count. With the
    // defaults, terminate comes at about 5000 ms and kill at about 7000 ms.
    QElapsedTimer timer;
    timer.start();
    qint64 terminatedAt = -1; // when we asked the child to end
    while (child.state() != QProcess::NotRunning) {
        if (child.waitForFinished(kPollMs))
            break;
        drain();
        const qint64 now = timer.elapsed();
        if (terminatedAt < 0 && request.terminate && request.terminate->load()) {
            child.terminate();
            terminatedAt = now;
        } else if (terminatedAt < 0 && now >= request.limit.count()) {
            outcome.timedOut = true;
            child.terminate();
            terminatedAt = now;
        } else if (terminatedAt >= 0 && now - terminatedAt >= request.terminateGrace.count()) {
            child.kill();
            child.waitForFinished(1000);
            break;
        }
    }
    // Picks up what arrived between the last drain in the loop and the child's end.
    drain();
    outcome.signalled = child.exitStatus() == QProcess::CrashExit;
    outcome.exitCode = child.exitCode();
    return outcome;
}

} // namespace host
