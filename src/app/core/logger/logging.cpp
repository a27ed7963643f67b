/*
 * Connects a log root to its sinks and turns uncaught errors into log records and crash texts. A
 * record arrives through the root's listeners: the ring takes it at once, while a severe one also
 * passes through ResolvedInOrder, which may hold its file line back until a worker has resolved
 * the traces. The error hooks log first and then write the crash text directly to the crash store.
 * The free functions at the end forward to the one process-wide Logging.
 */
#include "core/logger/logging.h"

#include "core/logger/log_format.h"
#include "core/model/error_text.h"
#include "core/model/failure.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QThreadPool>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <mutex>

// ResolvedInOrder (resolved_in_order.h) lives here: a source of its own would regroup the unity build.
namespace {

// One thread means that traces are resolved one at a time, however many ResolvedInOrder objects
// share the pool.
QThreadPool& traceResolverPool() {
    static QThreadPool pool;
    static std::once_flag once;
    std::call_once(once, [] { pool.setMaxThreadCount(1); });
    return pool;
}

} // namespace

// What the worker reaches the owner through; cut when the owner goes, so a late result is dropped.
struct ResolvedInOrder::Link {
    // Guards context, which the worker reads and the owner's destructor clears.
    std::mutex mutex;
    QObject* context = nullptr;
};

ResolvedInOrder::ResolvedInOrder()
    : context_(std::make_unique<QObject>())
    , link_(std::make_shared<Link>()) {
    // Queued results run on the thread the context belongs to: the application's, or the creating
    // one when no application exists yet.
    if (const QCoreApplication* app = QCoreApplication::instance())
        context_->moveToThread(app->thread());
    link_->context = context_.get();
}

// Taking the lock waits for a worker that is just posting its result; a later one finds null and
// gives up. Results already posted are discarded when context_ is destroyed.
ResolvedInOrder::~ResolvedInOrder() {
    const std::lock_guard lock(link_->mutex);
    link_->context = nullptr;
}

void ResolvedInOrder::run(std::vector<platform::StackTrace> traces, std::function<void()> action) {
    std::erase_if(traces, [](const platform::StackTrace& trace) { return trace.isEmpty(); });
    if (traces.empty() && waiting_.empty()) {
        action();
        return;
    }
    // An action without traces is ready at once but still queues behind earlier ones. If A waits
    // for a trace and B has none, B stays put until A's result arrives, and drain() then runs A,
    // B.
    auto entry = std::make_shared<Entry>(Entry{std::move(action), traces.empty()});
    waiting_.push_back(entry);
    if (entry->ready)
        return;
    // The worker holds its own share of the link, so it can still check it after the owner is
    // gone. It only passes "this" along; the queued lambda uses it on the context's thread.
    traceResolverPool().start([traces = std::move(traces), entry, link = link_, this] {
        for (const platform::StackTrace& trace : traces)
            trace.frames();
        // Held until the result is posted, so that the context cannot be destroyed between the
        // check and the call.
        const std::lock_guard lock(link->mutex);
        if (!link->context)
            return;
        QMetaObject::invokeMethod(
            link->context,
            [entry, this] {
                entry->ready = true;
                drain();
            },
            Qt::QueuedConnection);
    });
}

void ResolvedInOrder::drain() {
    // Stops at the first entry that is not ready, even if later ones are: this keeps the order.
    while (!waiting_.empty() && waiting_.front()->ready) {
        const std::shared_ptr<Entry> next = waiting_.front();
        // Removed before it runs, because the action may itself log and re-enter run().
        waiting_.pop_front();
        next->action();
    }
}


namespace {

// The demangled type of what was thrown.
QString typeNameOf(const std::exception_ptr& exception) {
    if (!exception)
        return QStringLiteral("unknown");
    try {
        std::rethrow_exception(exception);
    } catch (...) {
        // The runtime knows the current type only inside a handler, hence the rethrow. It is null
        // for an exception that did not come from C++.
        const std::type_info* type = abi::__cxa_current_exception_type();
        if (!type)
            return QStringLiteral("unknown");
        int status = 0;
        // The demangler allocates with malloc, so the result is released with free. If it fails,
        // the mangled name is used.
        std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                         &std::free);
        return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
    }
}

// The traces a record's file line shows: its origin's, and the one an unexpected failure prints in its text
// (logErrorText leaves it out for an expected error).
std::vector<platform::StackTrace> tracesShownBy(const LogRecord& record) {
    std::vector<platform::StackTrace> traces;
    if (record.stackTrace)
        traces.push_back(*record.stackTrace);
    // The stored exception can only be inspected by rethrowing it; anything but an unexpected
    // failure adds no trace.
    if (record.error && record.error->exception && !isExpectedError(record.error->exception)) {
        try {
            std::rethrow_exception(record.error->exception);
        } catch (const Failure& failure) {
            if (const UnexpectedFailure* unexpected = asUnexpectedFailure(failure))
                traces.push_back(unexpected->stackTrace);
        } catch (...) {
        }
    }
    return traces;
}

QString localIsoSecondsOf(LogInstant time) {
    // Rounds down, and the format then cuts the fraction: 12.999999 seconds still prints as 12.
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace

// Crash texts take their time from the root's clock, so a root with its own time source governs
// them too. The root must outlive this object.
Logging::Logging(LogRoot& root)
    : root_(root)
    , crashStore_([&root] { return root.now(); }) {}

Logging& Logging::process() {
    // The root is complete before this object is, so at exit it is destroyed after it.
    static Logging logging(processLogRoot());
    return logging;
}

void Logging::start() {
    root_.setLevel(LoggingLevel::all);
    // A second start would otherwise attach another listener and store each record twice.
    if (ringAttached_)
        return;
    ringAttached_ = true;
    sinks_.push_back(root_.listen([this](const LogRecord& record) { ring_.add(record); }));
}

bool Logging::addFile(const QString& path) {
    if (!fileSink_.open(path))
        return false;
    // A later call can open another path, but the listener is attached once, so lines are not
    // doubled.
    if (!fileAttached_) {
        fileAttached_ = true;
        // The record is copied into the action, since the write may happen after this reference
        // has ended.
        sinks_.push_back(root_.listen([this](const LogRecord& record) {
            if (record.level >= LoggingLevel::severe)
                fileLines_.run(tracesShownBy(record), [this, record] { fileSink_.writeLine(fileLineOf(record)); });
        }));
    }
    return true;
}

void Logging::markRun(const QString& identity) {
    fileSink_.writeLine(QString());
    fileSink_.writeLine(u"---- run started " % localIsoSecondsOf(root_.now()) % u"  \u00b7  " % identity % u' ' %
                        QString(20, u'-'));
}

bool Logging::openCrashStore(const QString& workingDir) {
    return crashStore_.open(workingDir);
}

QString Logging::fileLineOf(const LogRecord& record) {
    QString line = formatRecord(record);
    // Line breaks in the error text become spaces: "a\nb" is appended as ": a b".
    if (record.error)
        line += u": " % logErrorText(record.error->exception).replace(u'\n', u' ');
    return line;
}

void Logging::logToolkitError(const ToolkitErrorReport& report) {
    if (report.silent)
        return;
    QString message = u"Qt error in " % report.library;
    if (report.context)
        message += u' ' % *report.context;
    message += u": " % report.exceptionText;
    // error() supplies a missing trace for the log record only; the crash text gets the report's
    // trace as it came.
    uncaughtLogger().error(message, report.exception, report.stackTrace);
    crashStore_.record(crashStore_.crashText(message, report.stackTrace));
}

bool Logging::logUncaughtError(const platform::Error& error, const std::optional<platform::StackTrace>& stackTrace) {
    const QString text = errorText(error.exception);
    uncaughtLogger().severe(u"QCoreApplicationError: " % text, error, stackTrace);
    crashStore_.record(crashStore_.crashText(u"Uncaught " % typeNameOf(error.exception) % u": " % text, stackTrace));
    return true;
}

void logStart() {
    Logging::process().start();
}
bool logAddFile(const QString& path) {
    return Logging::process().addFile(path);
}
void logMarkRun(const QString& identity) {
    Logging::process().markRun(identity);
}
bool openAppCrashStore(const QString& workingDir) {
    return Logging::process().openCrashStore(workingDir);
}
void logToolkitError(const ToolkitErrorReport& report) {
    Logging::process().logToolkitError(report);
}
bool logUncaughtError(const platform::Error& error, const std::optional<platform::StackTrace>& stackTrace) {
    return Logging::process().logUncaughtError(error, stackTrace);
}
LogRing& logRing() {
    return Logging::process().ring();
}
