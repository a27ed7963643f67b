#pragma once

#include <QList>
#include <QString>

namespace platform {

// A captured call stack: frames from the innermost caller outwards, with source locations where debug
// information has them.
class StackTrace {
public:
    struct Frame {
        QString function;
        QString file;
        int line = 0;
    };

    StackTrace() = default;
    explicit StackTrace(QList<Frame> frames) : frames_(std::move(frames)) {}

    // The caller's stack, leaving out `skip` frames above the caller.
    static StackTrace current(int skip = 0);

    const QList<Frame>& frames() const { return frames_; }
    bool isEmpty() const { return frames_.isEmpty(); }
    // One line a frame: "#<n> <function> (<file>:<line>)".
    QString toString() const;

private:
    QList<Frame> frames_;
};

} // namespace platform
