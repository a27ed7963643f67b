#include "async/stack_trace.h"

#include <boost/stacktrace.hpp>

#include <mutex>

namespace platform {

class StackTrace::Capture {
public:
    explicit Capture(boost::stacktrace::stacktrace trace) : trace_(std::move(trace)) {}
    explicit Capture(QList<Frame> frames) : frames_(std::move(frames)) { std::call_once(resolved_, [] {}); }

    bool isEmpty() const { return trace_.empty() && frames_.isEmpty(); }

    const QList<Frame>& frames() const {
        std::call_once(resolved_, [this] {
            frames_.reserve(static_cast<qsizetype>(trace_.size()));
            for (const auto& frame : trace_) {
                frames_.append({QString::fromStdString(frame.name()), QString::fromStdString(frame.source_file()),
                                static_cast<int>(frame.source_line())});
            }
        });
        return frames_;
    }

private:
    boost::stacktrace::stacktrace trace_{0, 0};
    mutable std::once_flag resolved_;
    mutable QList<Frame> frames_;
};

StackTrace::StackTrace(QList<Frame> frames) : capture_(std::make_shared<const Capture>(std::move(frames))) {}

StackTrace StackTrace::current(int skip) {
    // +1 leaves out this function itself.
    StackTrace trace;
    trace.capture_ =
        std::make_shared<const Capture>(boost::stacktrace::stacktrace(static_cast<std::size_t>(skip) + 1, 64));
    return trace;
}

const QList<StackTrace::Frame>& StackTrace::frames() const {
    static const QList<Frame> none;
    return capture_ ? capture_->frames() : none;
}

bool StackTrace::isEmpty() const { return !capture_ || capture_->isEmpty(); }

QString StackTrace::toString() const {
    QString text;
    const QList<Frame>& all = frames();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Frame& frame = all[i];
        text += QStringLiteral("#%1 %2").arg(i).arg(frame.function.isEmpty() ? QStringLiteral("??") : frame.function);
        if (!frame.file.isEmpty())
            text += QStringLiteral(" (%1:%2)").arg(frame.file).arg(frame.line);
        text += u'\n';
    }
    return text;
}

} // namespace platform
