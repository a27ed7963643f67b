#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace platform {

// A captured call stack: frames from the innermost caller outwards, with source locations where debug
// information has them. Capturing records addresses only; names and locations are resolved on first use, since
// most errors carrying a trace are never shown.
class StackTrace {
public:
    struct Frame {
        QString function;
        QString file;
        int line = 0;
    };

    StackTrace() = default;
    explicit StackTrace(QList<Frame> frames);

    // The caller's stack, leaving out `skip` frames above the caller.
    static StackTrace current(int skip = 0);

    // Resolved the first time it is asked for: that reads debug information, a blocking wait of a fraction of a second.
    const QList<Frame>& frames() const;
    // Whether frames() answers at once (empty traces and traces made of frames included).
    bool isResolved() const;
    bool isEmpty() const;
    // One line a frame: "#<n> <function> (<file>:<line>)".
    QString toString() const;

private:
    class Capture;
    std::shared_ptr<const Capture> capture_;
};

} // namespace platform
