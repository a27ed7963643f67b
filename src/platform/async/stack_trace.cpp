#include "async/stack_trace.h"

#include <boost/stacktrace.hpp>

namespace platform {

StackTrace StackTrace::current(int skip) {
    // +1 leaves out this function itself.
    const boost::stacktrace::stacktrace trace(static_cast<std::size_t>(skip) + 1, 64);
    QList<Frame> frames;
    frames.reserve(static_cast<qsizetype>(trace.size()));
    for (const auto& frame : trace) {
        frames.append({QString::fromStdString(frame.name()), QString::fromStdString(frame.source_file()),
                       static_cast<int>(frame.source_line())});
    }
    return StackTrace(std::move(frames));
}

QString StackTrace::toString() const {
    QString text;
    for (qsizetype i = 0; i < frames_.size(); ++i) {
        const Frame& frame = frames_[i];
        text += QStringLiteral("#%1 %2").arg(i).arg(frame.function.isEmpty() ? QStringLiteral("??") : frame.function);
        if (!frame.file.isEmpty())
            text += QStringLiteral(" (%1:%2)").arg(frame.file).arg(frame.line);
        text += u'\n';
    }
    return text;
}

} // namespace platform
