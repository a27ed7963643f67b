/*
 * Captures call stacks as bare addresses and turns them into functions, files and lines only when
 * frames are first asked for. That work runs once per capture, normally in a forked child that
 * sends its result back through a pipe as NUL-ended fields. The parent checks and decodes the
 * bytes, then shortens the file paths. If the child fails, the frames hold hexadecimal addresses
 * instead.
 */
#include "async/stack_trace.h"
#include "async/stack_trace_resolving.h"

#include <QDir>

#include <boost/stacktrace.hpp>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace {

// A path in the source tree is shown relative to the tree: a trace names the place in the sources, not the
// folders of the machine that built them.
QString inSourceTree(const std::string& file) {
    if (file.empty())
        return {};
    const QString path = QDir::cleanPath(QString::fromStdString(file));
    // The trailing slash keeps a sibling folder out: with the root "/a/tree/", "/a/tree2/x.cpp"
    // does not match.
    static const QString root = QDir::cleanPath(QString::fromUtf8(QUILLMARSH_SOURCE_DIR)) + u'/';
    if (path.startsWith(root))
        return path.mid(root.size());
    // An object file shared through a compiler cache names the tree it was first built in: cut at the tree's
    // first top-level folder.
    static const std::array<QString, 4> tops{QStringLiteral("/src/"), QStringLiteral("/tests/"),
                                             QStringLiteral("/bench/"), QStringLiteral("/tools/")};
    // The earliest match wins: "/b/src/tests/x.cpp" is cut at "/src/" and becomes
    // "src/tests/x.cpp". Paths under "/usr/" stay whole, so system sources are not shown as part
    // of the tree.
    qsizetype cut = -1;
    for (const QString& top : tops) {
        const qsizetype at = path.indexOf(top);
        if (at >= 0 && (cut < 0 || at < cut))
            cut = at;
    }
    return cut >= 0 && path.startsWith(u'/') && !path.startsWith(QStringLiteral("/usr/")) ? path.mid(cut + 1) : path;
}

struct RawFrame {
    std::string function;
    std::string file;
    std::size_t line = 0;
};

std::vector<RawFrame> resolveHere(const boost::stacktrace::stacktrace& trace) {
    std::vector<RawFrame> frames;
    frames.reserve(trace.size());
    for (const auto& frame : trace)
        frames.push_back({frame.name(), frame.source_file(), frame.source_line()});
    return frames;
}

// Each frame as function, file and line, each ended by a NUL byte.
std::string encode(const std::vector<RawFrame>& frames) {
    std::string bytes;
    for (const RawFrame& frame : frames) {
        bytes += frame.function;
        bytes += '\0';
        bytes += frame.file;
        bytes += '\0';
        bytes += std::to_string(frame.line);
        bytes += '\0';
    }
    return bytes;
}

// Two frames must give exactly six fields with nothing after the last NUL. Anything else yields
// none, so a caller may index the result by the frames of its trace.
std::optional<std::vector<RawFrame>> decode(const std::string& bytes, std::size_t count) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
        fields.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    if (start != bytes.size() || fields.size() != count * 3)
        return std::nullopt;
    std::vector<RawFrame> frames;
    for (std::size_t i = 0; i < fields.size(); i += 3) {
        std::size_t line = 0;
        // Characters other than digits are skipped, and digits stop counting once the number
        // reaches 100000000. The result is at most 999999999, which fits the int it is later cast
        // to.
        for (const char c : fields[i + 2])
            line = c >= '0' && c <= '9' && line < 100000000 ? line * 10 + static_cast<std::size_t>(c - '0') : line;
        frames.push_back({fields[i], fields[i + 1], line});
    }
    return frames;
}

// A pipe may take only part of the bytes at once, so the loop goes on from what was written and
// retries after a signal.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

constexpr auto childLimit = std::chrono::seconds(10);

// Resolves in a forked copy of this process, which reads the debug information (and keeps its cache) only until
// it exits; none when the child fails or takes longer than childLimit. forked tells whether a child ran at all.
std::optional<std::vector<RawFrame>> resolveInChild(const boost::stacktrace::stacktrace& trace, bool& forked) {
    int fds[2];
    forked = false;
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    // The child leaves through _exit, which runs no exit handlers or static destructors inherited
    // from the parent. Its exit code tells whether all bytes were written.
    if (pid == 0) {
        ::close(fds[0]);
        const bool written = writeAll(fds[1], encode(resolveHere(trace)));
        ::_exit(written ? 0 : 1);
    }
    // The parent closes its own write end now; while it stayed open, the read loop would never see
    // the end of the data.
    forked = true;
    ::close(fds[1]);
    std::string bytes;
    bool complete = false;
    // One deadline covers the whole exchange: each poll gets only the time left, so a child that
    // sends slowly cannot stretch the limit.
    const auto deadline = std::chrono::steady_clock::now() + childLimit;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wanted{fds[0], POLLIN, 0};
        const int ready = ::poll(&wanted, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A read of zero bytes means the write end was closed; an error leaves complete false.
            complete = got == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    // The kill comes before waitpid, which would otherwise block on a child that is still busy.
    // The wait is needed in either case, to leave no zombie process.
    if (!complete)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // End of data alone is not enough, as a child that dies halfway closes the pipe too; it must
    // also have exited with 0.
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return decode(bytes, trace.size());
}

// Guards the observer against being replaced while it is called. It runs with this mutex held, so
// it must neither set an observer nor resolve another trace.
std::mutex observerMutex;
std::function<void()> resolvingObserver;

} // namespace

// Holds either a raw trace still to be resolved or a list of frames given ready-made; an empty
// trace_ marks the second kind or a capture with nothing in it.
class StackTrace::Capture {
public:
    explicit Capture(boost::stacktrace::stacktrace trace) : trace_(std::move(trace)) {}
    explicit Capture(QList<Frame> frames) : frames_(std::move(frames)) {
        // The frames are final already, so the flag is used up here.
        std::call_once(resolved_, [] {});
        done_.store(true, std::memory_order_release);
    }

    bool isEmpty() const { return trace_.empty() && frames_.isEmpty(); }

    const QList<Frame>& frames() const {
        // Threads that ask at the same time wait here for the first one. The list does not change
        // afterwards, so the returned reference can be read without a lock while the capture
        // lives.
        std::call_once(resolved_, [this] {
            if (trace_.empty())
                return;
            {
                const std::lock_guard lock(observerMutex);
                if (resolvingObserver)
                    resolvingObserver();
            }
            bool forked = false;
            std::optional<std::vector<RawFrame>> raw = resolveInChild(trace_, forked);
            // Without a child (no process to spare) it resolves here; a child that failed leaves addresses only,
            // as resolving here would likely fail the same way.
            if (!raw && !forked)
                raw = resolveHere(trace_);
            frames_.reserve(static_cast<qsizetype>(trace_.size()));
            for (std::size_t i = 0; i < trace_.size(); ++i) {
                if (raw) {
                    // Both ways of resolving give one entry per frame of the trace, which keeps
                    // this index in range.
                    const RawFrame& frame = (*raw)[i];
                    frames_.append({QString::fromStdString(frame.function), inSourceTree(frame.file),
                                    static_cast<int>(frame.line)});
                } else {
                    frames_.append({QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(trace_[i].address()), 0, 16),
                                    QString(), 0});
                }
            }
            // Pairs with the acquire load in isResolved(): a thread that sees true also sees the
            // filled list.
            done_.store(true, std::memory_order_release);
        });
        return frames_;
    }

    bool isResolved() const { return trace_.empty() || done_.load(std::memory_order_acquire); }

private:
    // A depth of zero makes an empty trace; the default constructor would capture the current
    // stack.
    boost::stacktrace::stacktrace trace_{0, 0};
    // The members below are mutable because the capture is held as const and still fills itself in
    // on first use.
    mutable std::once_flag resolved_;
    mutable QList<Frame> frames_;
    mutable std::atomic<bool> done_{false};
};

StackTrace::StackTrace(QList<Frame> frames) : capture_(std::make_shared<const Capture>(std::move(frames))) {}

StackTrace StackTrace::current(int skip) {
    // +1 leaves out this function itself.
    StackTrace trace;
    // Keeps at most 64 frames; deeper callers are cut off.
    trace.capture_ =
        std::make_shared<const Capture>(boost::stacktrace::stacktrace(static_cast<std::size_t>(skip) + 1, 64));
    return trace;
}

const QList<StackTrace::Frame>& StackTrace::frames() const {
    // A static list, so the reference returned for a trace without a capture stays valid.
    static const QList<Frame> none;
    return capture_ ? capture_->frames() : none;
}

bool StackTrace::isEmpty() const { return !capture_ || capture_->isEmpty(); }

// Only asks and never starts the resolving; with nothing to resolve the answer is true.
bool StackTrace::isResolved() const { return !capture_ || capture_->isResolved(); }

void setStackTraceResolvingObserver(std::function<void()> observer) {
    const std::lock_guard lock(observerMutex);
    resolvingObserver = std::move(observer);
}

QString StackTrace::toString() const {
    QString text;
    // This may fork and wait for the child if the trace has not been resolved yet.
    const QList<Frame>& all = frames();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Frame& frame = all[i];
        text += QStringLiteral("#%1 %2").arg(i).arg(frame.function.isEmpty() ? QStringLiteral("??") : frame.function);
        // A resolved frame reads like "#0 run (src/a.cpp:12)"; one without a file ends after the
        // name or address.
        if (!frame.file.isEmpty())
            text += QStringLiteral(" (%1:%2)").arg(frame.file).arg(frame.line);
        text += u'\n';
    }
    return text;
}

} // namespace platform
