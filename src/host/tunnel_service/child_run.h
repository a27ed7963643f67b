#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

namespace host {

enum class ChildOutput { standardOutput, errorOutput };

// One child run on a worker thread: its pipes are drained while it runs (so a chatty child never blocks on a full
// pipe), the kept output is capped and the rest dropped, and every wait is bounded.
struct ChildRequest {
    QString program;
    QStringList arguments;
    ChildOutput keep = ChildOutput::errorOutput; // the other stream goes to /dev/null
    qsizetype maxKept = 64 * 1024;
    std::chrono::milliseconds limit{5'000};
    // After a time-out or a termination request: how long the child gets before it is killed.
    std::chrono::milliseconds terminateGrace{2'000};
    // Set from another thread to end the child early (it then ends by a signal).
    const std::atomic<bool>* terminate = nullptr;
};

struct ChildOutcome {
    bool started = false;
    bool timedOut = false;
    bool signalled = false; // ended by a signal (also one we sent)
    int exitCode = 0;
    QByteArray output; // the kept stream, at most maxKept bytes
};

// Blocks the calling (worker) thread until the child has ended or its limit passed.
ChildOutcome runChild(const ChildRequest& request);

} // namespace host
