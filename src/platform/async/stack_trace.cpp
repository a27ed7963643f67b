#include "async/stack_trace.h"

#include <QDir>

#include <boost/stacktrace.hpp>

#include <array>
#include <mutex>

namespace platform {

namespace {

// A path in the source tree is shown relative to the tree: a trace names the place in the sources, not the
// folders of the machine that built them.
QString inSourceTree(const std::string& file) {
    if (file.empty())
        return {};
    const QString path = QDir::cleanPath(QString::fromStdString(file));
    static const QString root = QDir::cleanPath(QString::fromUtf8(QUILLMARSH_SOURCE_DIR)) + u'/';
    if (path.startsWith(root))
        return path.mid(root.size());
    // An object file shared through a compiler cache names the tree it was first built in: cut at the tree's
    // first top-level folder.
    static const std::array<QString, 4> tops{QStringLiteral("/src/"), QStringLiteral("/tests/"),
                                             QStringLiteral("/bench/"), QStringLiteral("/tools/")};
    qsizetype cut = -1;
    for (const QString& top : tops) {
        const qsizetype at = path.indexOf(top);
        if (at >= 0 && (cut < 0 || at < cut))
            cut = at;
    }
    return cut >= 0 && path.startsWith(u'/') && !path.startsWith(QStringLiteral("/usr/")) ? path.mid(cut + 1) : path;
}

} // namespace

class StackTrace::Capture {
public:
    explicit Capture(boost::stacktrace::stacktrace trace) : trace_(std::move(trace)) {}
    explicit Capture(QList<Frame> frames) : frames_(std::move(frames)) { std::call_once(resolved_, [] {}); }

    bool isEmpty() const { return trace_.empty() && frames_.isEmpty(); }

    const QList<Frame>& frames() const {
        std::call_once(resolved_, [this] {
            frames_.reserve(static_cast<qsizetype>(trace_.size()));
            for (const auto& frame : trace_) {
                frames_.append({QString::fromStdString(frame.name()), inSourceTree(frame.source_file()),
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
